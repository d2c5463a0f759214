/*
 * Converts between moments and wall-clock times with the rules of date/tz, and builds calendar
 * steps on those two conversions. Names pass through lookUp(), which turns the library's
 * exceptions into a null pointer, so each source of a zone can fall through to the next. civil()
 * reads a moment in a zone and date() goes back, settling gaps and repeated hours; the calendar
 * functions go through this pair instead of adding 86400 seconds. The place lists are parsed once,
 * on first use, and then shared.
 */
#include "platform/time_zone.h"

#include <date/tz.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <set>
#include <sstream>

#include "platform/system_log.h"

namespace pelko::platform {

namespace {

using namespace std::chrono;
using Micro = duration<int64_t, std::micro>;

// The header stores the zone as void* and so needs no date/tz.h; the cast holds because the
// pointers stored there come from lookUp().
const date::time_zone* zoneOf(const void* p) { return static_cast<const date::time_zone*>(p); }

// Rounds to the nearest microsecond; cutting off could lose one when a decimal fraction lies just
// below its value in binary.
date::sys_time<Micro> sysTime(Date d) { return date::sys_time<Micro>(Micro(std::llround(d * 1e6))); }
Date toDate(date::sys_time<Micro> t) { return duration<double>(t.time_since_epoch()).count(); }

const date::time_zone* lookUp(std::string_view id) {
    if (id.empty()) return nullptr;
    try {
        return date::locate_zone(std::string(id));
    } catch (const std::exception&) {
        return nullptr;
    }
}

// Logs a zone problem once per distinct text, so a bad TZ does not flood the log.
void noticeOnce(const std::string& message) {
    static std::mutex mutex;
    static std::set<std::string> said;
    std::lock_guard lock(mutex);
    if (said.insert(message).second) platformNotice(message);
}

// "/usr/share/zoneinfo/Europe/Paris" → "Europe/Paris".
std::string zoneNameFromPath(const std::string& path) {
    auto at = path.find("zoneinfo/");
    return at == std::string::npos ? std::string() : path.substr(at + 9);
}

const date::time_zone* systemZone() {
    char buffer[4096];
    // readlink adds no terminator, hence the byte kept free for the zero below. It fails when
    // /etc/localtime is a regular file, and /etc/timezone is tried next.
    ssize_t n = readlink("/etc/localtime", buffer, sizeof buffer - 1);
    if (n > 0) {
        buffer[n] = 0;
        if (auto z = lookUp(zoneNameFromPath(buffer))) return z;
    }
    std::ifstream file("/etc/timezone");
    std::string name;
    if (file >> name)
        if (auto z = lookUp(name)) return z;
    return nullptr;
}

}  // namespace

std::optional<TimeZone> TimeZone::named(std::string_view identifier) {
    if (auto z = lookUp(identifier)) return TimeZone(z, std::string(identifier));
    return std::nullopt;
}

TimeZone TimeZone::current() {
    if (const char* tz = std::getenv("TZ")) {
        std::string name = tz;
        if (!name.empty() && name[0] == ':') name.erase(0, 1);
        if (name.empty()) return utc();  // POSIX: an empty TZ is UTC
        // A path without "zoneinfo/" becomes an empty name, which lookUp() rejects.
        if (name[0] == '/') name = zoneNameFromPath(name);
        if (auto z = lookUp(name)) return TimeZone(z, name);
        // ":/etc/localtime" ends up here with an empty name and a leading colon: it asks for the
        // system zone, so it falls through without a notice. "Mars/Base" is logged first.
        if (!name.empty() || tz[0] != ':') noticeOnce("TZ \"" + std::string(tz) + "\" names no known zone; using the system zone");
    }
    if (auto z = systemZone()) return TimeZone(z, z->name());
    noticeOnce("no system time zone found; using UTC");
    return utc();
}

TimeZone TimeZone::utc() {
    static const date::time_zone* z = lookUp("Etc/UTC");
    if (!z) z = lookUp("UTC");
    // The identifier is "UTC" whichever name found the zone. Equality compares identifiers, so
    // this zone differs from named("Etc/UTC").
    return TimeZone(z, "UTC");
}

namespace {
// The rows of zone.tab: a country code, the principal city's coordinates, the zone identifier.
struct ZoneTabRow {
    std::string country, coordinates, id;
};
std::vector<ZoneTabRow> zoneTab() {
    std::vector<ZoneTabRow> rows;
    std::ifstream tab("/usr/share/zoneinfo/zone.tab");
    std::string line;
    while (std::getline(tab, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream fields(line);
        ZoneTabRow row;
        // Extraction stops after three fields, so a trailing comment column is ignored and a
        // shorter line is dropped.
        if (fields >> row.country >> row.coordinates >> row.id) rows.push_back(std::move(row));
    }
    return rows;
}
}  // namespace

const std::vector<std::string>& TimeZone::knownIdentifiers() {
    static const std::vector<std::string> ids = [] {
        std::vector<std::string> out;
        for (const auto& row : zoneTab()) out.push_back(row.id);
        if (out.empty()) {
            try {
                for (auto& z : date::get_tzdb().zones) out.push_back(z.name());
            } catch (const std::exception&) {
            }
        }
        std::sort(out.begin(), out.end());
        // unique() removes only neighbouring duplicates and so depends on the sort; callers can
        // also search the list by bisection.
        out.erase(std::unique(out.begin(), out.end()), out.end());
        return out;
    }();
    return ids;
}

namespace {
// ISO 6709 as zone.tab writes it: ±DDMM±DDDMM or ±DDMMSS±DDDMMSS.
std::optional<Coordinate> parseTabCoordinate(const std::string& text) {
    // Reads a sign, the degrees, two digits of minutes and optionally two of seconds. With two
    // degree digits that is 5 or 7 characters, with three 6 or 8; other lengths give nothing.
    auto part = [](const std::string& s, int degreeDigits) -> std::optional<double> {
        if (s.size() != size_t(1 + degreeDigits + 2) && s.size() != size_t(1 + degreeDigits + 4)) return std::nullopt;
        if (s[0] != '+' && s[0] != '-') return std::nullopt;
        for (size_t i = 1; i < s.size(); ++i)
            if (s[i] < '0' || s[i] > '9') return std::nullopt;
        double deg = std::stoi(s.substr(1, degreeDigits));
        double min = std::stoi(s.substr(1 + degreeDigits, 2));
        double sec = s.size() > size_t(3 + degreeDigits) ? std::stoi(s.substr(3 + degreeDigits, 2)) : 0;
        double value = deg + min / 60 + sec / 3600;
        return s[0] == '-' ? -value : value;
    };
    // Starts at 1 to pass over the latitude's own sign. "+4852+00220" splits at 5 into "+4852" (48
    // + 52/60 = 48.867) and "+00220" (2 + 20/60 = 2.333).
    size_t split = text.find_first_of("+-", 1);
    if (split == std::string::npos) return std::nullopt;
    auto latitude = part(text.substr(0, split), 2);
    auto longitude = part(text.substr(split), 3);
    if (!latitude || !longitude) return std::nullopt;
    return Coordinate{*latitude, *longitude};
}
}  // namespace

const std::vector<TimeZone::Location>& TimeZone::knownLocations() {
    static const std::vector<Location> locations = [] {
        std::vector<Location> out;
        for (const auto& row : zoneTab())
            if (auto c = parseTabCoordinate(row.coordinates)) out.push_back({row.id, row.country, *c});
        return out;
    }();
    return locations;
}

std::vector<std::string> TimeZone::identifierParts(const std::string& identifier) {
    std::vector<std::string> out;
    size_t start = 0;
    // start may equal the size, as after the slash of "Etc/"; that empty part is left out, and the
    // next step to size + 1 ends the loop.
    while (start <= identifier.size()) {
        size_t slash = identifier.find('/', start);
        if (slash == std::string::npos) slash = identifier.size();
        if (slash > start) out.push_back(identifier.substr(start, slash - start));
        start = slash + 1;
    }
    return out;
}

int TimeZone::secondsFromGMT(Date at) const {
    // floor rounds down before 1970 too, where truncation would move a fractional moment into the
    // following second, possibly across a change of offset.
    auto info = zoneOf(zone_)->get_info(floor<seconds>(sysTime(at)));
    return static_cast<int>(info.offset.count());
}

CivilTime TimeZone::civil(Date at) const {
    auto local = zoneOf(zone_)->to_local(sysTime(at));
    // Rounding down to the day keeps the time of day from going negative for dates before 1970.
    auto day = floor<date::days>(local);
    date::year_month_day ymd{day};
    date::hh_mm_ss<Micro> time{local - day};
    CivilTime c;
    c.year = int(ymd.year());
    c.month = int(unsigned(ymd.month()));
    c.day = int(unsigned(ymd.day()));
    c.hour = int(time.hours().count());
    c.minute = int(time.minutes().count());
    c.second = double(time.seconds().count()) + double(time.subseconds().count()) / 1e6;
    c.weekday = int(date::weekday{day}.c_encoding()) + 1;
    return c;
}

Date TimeZone::date(int year, int month, int day, int hour, int minute, double second) const {
    // Month and day may run over; normalise through the day count.
    int y = year + (month - 1) / 12 - ((month - 1) % 12 < 0 ? 1 : 0);
    // Month 13 gives January of the next year, month 0 December of the year before: the remainder
    // -1 takes a year off above and becomes 12 here.
    int m = ((month - 1) % 12 + 12) % 12 + 1;
    date::local_days first{date::year{y} / date::month{unsigned(m)} / date::day{1}};
    // Counting from the first of the month lets the day run either way: February 30, 2026 is 29
    // days after February 1, so March 2.
    auto local = date::local_time<Micro>(first) + date::days{day - 1} + hours{hour} + minutes{minute} +
                 Micro(std::llround(second * 1e6));
    auto zone = zoneOf(zone_);
    auto info = zone->get_info(local);
    // The second period begins at the change itself. For London's missing 01:30 on 2026-03-29 that
    // is 01:00 UTC, read there as 02:00.
    if (info.result == date::local_info::nonexistent) return toDate(date::sys_time<Micro>(info.second.begin));
    // Unique, or the first of two (the earlier offset is the larger one).
    return toDate(date::sys_time<Micro>(local.time_since_epoch() - info.first.offset));
}

namespace calendar {

// Tries the day of `after` first, then up to three more. In a repeated hour date() gives the first
// pass, so a call made during the second pass moves on to the next day. If no candidate is later,
// `after` comes back unchanged.
Date nextTime(Date after, int hour, int minute, const TimeZone& zone) {
    auto c = zone.civil(after);
    for (int d = 0; d < 4; ++d) {
        Date candidate = zone.date(c.year, c.month, c.day + d, hour, minute);
        if (candidate > after) return candidate;
    }
    return after;
}

// A step across a clock change can last 23 or 25 hours. Negative days go back, since date()
// normalises the day.
Date addingDays(Date date, int days, const TimeZone& zone) {
    auto c = zone.civil(date);
    return zone.date(c.year, c.month, c.day + days, c.hour, c.minute, c.second);
}

// Uses the date fields alone, so 23:59 to 00:01 the next day counts as 1; b before a gives a
// negative number.
int daysBetween(const CivilTime& a, const CivilTime& b) {
    auto days = [](const CivilTime& c) {
        return date::sys_days{date::year{c.year} / date::month{unsigned(c.month)} / date::day{unsigned(c.day)}}
            .time_since_epoch()
            .count();
    };
    return int(days(b) - days(a));
}

bool sameDay(Date a, Date b, const TimeZone& zone) { return daysBetween(zone.civil(a), zone.civil(b)) == 0; }

Date nextWeekdayTime(Date after, int weekday, int hour, int minute, const TimeZone& zone) {
    Date candidate = nextTime(after, hour, minute, zone);
    // Each step starts again from the requested hour and minute, so a candidate moved by a gap
    // does not pass its shifted time on to later days.
    for (int i = 0; i < 7 && zone.civil(candidate).weekday != weekday; ++i) {
        auto c = zone.civil(candidate);
        candidate = zone.date(c.year, c.month, c.day + 1, hour, minute);
    }
    return candidate;
}

}  // namespace calendar

}  // namespace pelko::platform
