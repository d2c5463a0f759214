// Local wall-clock reading and the short time-of-day text, in the user's zone and locale.
// Offsets come from the zone database (date/tz); ICU only formats, so its older zone data never counts.
#pragma once

#include <optional>
#include <string>

#include "platform/clock.h"

namespace pelko::platform {

struct LocalTime {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
};

// In the local zone (TZ when set, else /etc/localtime).
LocalTime localTime(Date date);
bool isSameLocalDay(Date a, Date b);
// The time of day, shortened, with no date, in the user's locale ("15:40", "3:40 PM").
std::string shortTime(Date date);
// The time of day with seconds, no date, in the locale's standard time style ("14:30:05", "2:30:05 PM").
std::string timeWithSeconds(Date date);
// Seconds east of GMT of a zone (an identifier such as "Asia/Kolkata") at a date; nothing for an unknown zone.
std::optional<int> secondsFromGMT(const std::string& zone, Date date);

}  // namespace pelko::platform
