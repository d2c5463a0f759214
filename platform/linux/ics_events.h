// The events of an iCalendar document as occurrences on the time line: repeat rules (RRULE),
// extra and excluded dates (RDATE, EXDATE) and moved instances (RECURRENCE-ID) expanded over
// a span, all-day and floating times in the user's zone. Repeats are bounded by the span, and
// a rule that yields too many instances before it stops is cut off.
#pragma once

#include <string>
#include <vector>

#include "platform/color.h"
#include "platform/event_store.h"
#include "platform/linux/ics_document.h"
#include "platform/time_zone.h"

namespace pelko::platform {

struct IcsEventContext {
    TimeZone local = TimeZone::utc();        // all-day and floating times
    Color calendarColor;                     // for events without their own COLOR
    std::vector<std::string> userAddresses;  // the user's calendar addresses, as icsAddress() gives them
};

// Occurrences that overlap [from, to): each event's in start order, events in file order.
std::vector<CalendarEvent> icsEventOccurrences(const IcsDocument& document, Date from, Date to,
                                               const IcsEventContext& context);
// The identifiers (UID) of the document's events.
std::vector<std::string> icsEventIdentifiers(const IcsDocument& document);

// The user's own calendar addresses: PELKO_CALENDAR_ADDRESSES, separated by commas or spaces.
std::vector<std::string> userCalendarAddresses();

}  // namespace pelko::platform
