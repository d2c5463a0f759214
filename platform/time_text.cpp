#include "platform/time_text.h"

#include <unicode/datefmt.h>
#include <unicode/locid.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>

#include <cmath>
#include <cstdio>
#include <ctime>
#include <memory>

namespace pelko::platform {

std::string timeWithSeconds(Date date) {
    // Format the local wall time as if it were GMT, so only the system's zone rules decide the digits.
    std::time_t t = static_cast<std::time_t>(std::floor(date));
    std::tm tm{};
    localtime_r(&t, &tm);
    double wall = (double(t) + double(tm.tm_gmtoff)) * 1000.0;
    std::unique_ptr<icu::DateFormat> fmt(
        icu::DateFormat::createTimeInstance(icu::DateFormat::kMedium, icu::Locale::getDefault()));
    if (!fmt) {
        char buf[16];
        std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", tm.tm_hour, tm.tm_min, tm.tm_sec);
        return buf;
    }
    fmt->adoptTimeZone(icu::TimeZone::createTimeZone("GMT"));
    icu::UnicodeString out;
    fmt->format(wall, out);
    std::string text;
    out.toUTF8String(text);
    return text;
}

}  // namespace pelko::platform
