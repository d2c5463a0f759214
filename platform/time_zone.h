// Time zones and Gregorian calendar arithmetic, from the system's tz database
// (/usr/share/zoneinfo through date/tz). ICU is used only for texts (locale_text.h),
// because its own zone data is older than the system's.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/clock.h"
#include "platform/coordinate.h"

namespace pelko::platform {

// A wall-clock reading in some zone. `weekday` is 1 for Sunday … 7 for Saturday.
struct CivilTime {
    int year = 1970;
    int month = 1;
    int day = 1;
    int hour = 0;
    int minute = 0;
    double second = 0;
    int weekday = 5;
    bool operator==(const CivilTime&) const = default;
};

class TimeZone {
public:
    // None when the identifier names no zone the system knows (never a silent GMT).
    static std::optional<TimeZone> named(std::string_view identifier);
    // The user's zone: `TZ` when set and known, else /etc/localtime, else UTC (logged).
    // Read afresh on every call, so a zone change is seen at once.
    static TimeZone current();
    static TimeZone utc();
    // The identifiers that name places, sorted (zone.tab; the whole database when it is missing).
    static const std::vector<std::string>& knownIdentifiers();
    // Where each identifier of zone.tab names a place: its country (ISO 3166 code) and its
    // principal city's coordinates.
    struct Location {
        std::string identifier;
        std::string country;
        Coordinate coordinate;
    };
    static const std::vector<Location>& knownLocations();

    // An identifier's non-empty "/"-separated parts: "America/Argentina/Buenos_Aires" gives three.
    static std::vector<std::string> identifierParts(const std::string& identifier);

    const std::string& identifier() const { return identifier_; }
    int secondsFromGMT(Date at) const;
    CivilTime civil(Date at) const;
    // The moment of a wall-clock time: a time inside a gap becomes the first time after it,
    // a time that occurs twice the first occurrence. Out-of-range fields carry over.
    Date date(int year, int month, int day, int hour, int minute, double second = 0) const;

    bool operator==(const TimeZone& other) const { return identifier_ == other.identifier_; }

private:
    TimeZone(const void* zone, std::string identifier) : zone_(zone), identifier_(std::move(identifier)) {}
    const void* zone_;  // a date::time_zone of the process-wide database
    std::string identifier_;
};

namespace calendar {
// The first moment strictly after `after` at hour:minute:00 in the zone; a time that does
// not exist on a day matches the next existing time, one that exists twice its first instance.
Date nextTime(Date after, int hour, int minute, const TimeZone& zone);
// The same wall-clock time `days` calendar days on.
Date addingDays(Date date, int days, const TimeZone& zone);
// Whole calendar days from a's day to b's day, each read in its own zone.
int daysBetween(const CivilTime& a, const CivilTime& b);
bool sameDay(Date a, Date b, const TimeZone& zone);
// The next moment strictly after `after` at hour:minute on the given weekday (1 = Sunday).
Date nextWeekdayTime(Date after, int weekday, int hour, int minute, const TimeZone& zone);
}  // namespace calendar

}  // namespace pelko::platform
