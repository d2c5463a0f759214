// Readings of iCalendar components that every calendar source shares, on libical alone: text
// properties, calendar addresses and the user's own attendance.
#pragma once

#include <libical/ical.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pelko::platform {

// A text property's value, when present and not empty.
std::optional<std::string> icsText(icalcomponent* component, icalproperty_kind kind);
// A calendar address without "mailto:", lower-cased, for comparing.
std::string icsAddress(std::string_view value);
// Whether an attendee with one of these addresses (as icsAddress() gives them) declined.
bool icsDeclinedBy(icalcomponent* event, const std::vector<std::string>& addresses);

}  // namespace pelko::platform
