#include "platform/time_text.h"

#include <date/tz.h>
#include <unicode/datefmt.h>
#include <unicode/locid.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>

#include <cmath>
#include <ctime>
#include <memory>

namespace pelko::platform {

LocalTime localTime(Date date) {
    std::time_t t = static_cast<std::time_t>(std::floor(date));
    std::tm tm{};
    localtime_r(&t, &tm);
    return {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec};
}

bool isSameLocalDay(Date a, Date b) {
    auto x = localTime(a), y = localTime(b);
    return x.year == y.year && x.month == y.month && x.day == y.day;
}

namespace {
std::string localTimeText(Date date, icu::DateFormat::EStyle style) {
    // Format the local wall time as if it were GMT, so only the system's zone rules decide the digits.
    std::time_t t = static_cast<std::time_t>(std::floor(date));
    std::tm tm{};
    localtime_r(&t, &tm);
    double wall = (double(t) + double(tm.tm_gmtoff)) * 1000.0;
    std::unique_ptr<icu::DateFormat> fmt(icu::DateFormat::createTimeInstance(style, icu::Locale::getDefault()));
    if (!fmt) {
        char buf[16];
        if (style == icu::DateFormat::kShort) std::snprintf(buf, sizeof buf, "%02d:%02d", tm.tm_hour, tm.tm_min);
        else std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", tm.tm_hour, tm.tm_min, tm.tm_sec);
        return buf;
    }
    fmt->adoptTimeZone(icu::TimeZone::createTimeZone("GMT"));
    icu::UnicodeString out;
    fmt->format(wall, out);
    std::string text;
    out.toUTF8String(text);
    return text;
}
}  // namespace

std::string shortTime(Date date) { return localTimeText(date, icu::DateFormat::kShort); }
std::string timeWithSeconds(Date date) { return localTimeText(date, icu::DateFormat::kMedium); }

std::optional<int> secondsFromGMT(const std::string& zone, Date date) {
    try {
        auto* z = date::locate_zone(zone);
        auto info = z->get_info(date::sys_seconds{std::chrono::seconds{static_cast<long long>(std::floor(date))}});
        return static_cast<int>(info.offset.count());
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

}  // namespace pelko::platform
