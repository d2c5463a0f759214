// Texts that depend on the user's locale, through ICU: times of day, relative dates,
// search folding and name ordering. Zone offsets come from time_zone.h, never from ICU's
// own (older) zone data.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/clock.h"
#include "platform/time_zone.h"

namespace pelko::platform {

// The time of day of the date in the zone, in the locale's short time style ("14:05", "2:05 PM").
std::string shortTimeText(Date date, const TimeZone& zone);
// The date in the zone as the locale writes a skeleton's fields ("EEEE": the weekday in full,
// "d": the day of the month).
std::string dateText(Date date, const TimeZone& zone, std::string_view skeleton);
// The hour in the locale's own form, with an abbreviated day-period marker where the locale uses
// one ("3 PM", "15"), and the minute too when asked ("3:05 PM", "15:05"), in the zone.
std::string hourText(Date date, const TimeZone& zone, bool minutes);
// A fraction as a whole percentage in the locale's form (0.456 → "46%", "46 %", …).
std::string percentText(double fraction);
// A number with at most the given fraction digits, in the locale's digits and decimal mark,
// without grouping (12.5 → "12.5" or "12,5"; 16.0 → "16").
std::string decimalText(double value, int maximumFractionDigits);
// A whole number with the locale's digit grouping ("1,000", "1.000", "1 000"); a value with a
// fraction is rounded as the locale's number format rounds.
std::string wholeNumberText(double value);
// A person's temperature in degrees Fahrenheit or Celsius, abbreviated in the locale's way,
// with no fraction digits ("31°C", "88°F"). Which unit the user's locale measures in is the
// weather's rule (Weather::preferredUnit()).
std::string temperatureText(double celsius, bool fahrenheit);
// "in 2 hours", "tomorrow": the date relative to now, in the locale's words.
std::string relativeDateText(Date date, Date now);
// Case and accents folded away, with no particular locale ("Brasília" → "brasilia").
std::string foldForSearch(std::string_view text);
// Names joined as the locale writes a list ("A and B", "A, B and C").
std::string listText(const std::vector<std::string>& items);
// The locale's case-insensitive order of names.
bool localizedCaseInsensitiveLess(std::string_view a, std::string_view b);

}  // namespace pelko::platform
