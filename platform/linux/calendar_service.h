// The desktop's calendar service (Evolution Data Server) as the program reads it: its enabled
// calendars and task lists, kept current by live views, handed over as plain values. The
// client libraries live in libPelkoCalendarService.so, which the program loads at first use
// (platform/linux/desktop_calendars.h); this header is all that the two sides share. Every
// call and every callback is on the thread that turns GLib's default main context: the run
// loop's (platform/linux/glib_main_loop.h).
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/clock.h"
#include "platform/color.h"
#include "platform/event_store.h"
#include "platform/reminder_store.h"

namespace pelko::platform {

class CalendarService {
public:
    enum class State {
        starting,     // the registry or the first calendars have yet to answer
        answered,     // at least one calendar (or task list) is open
        unavailable,  // no service on the bus, or none of its calendars opens
    };

    struct Options {
        // PELKO_CALENDAR_ADDRESSES, lower-cased without "mailto:"; the service adds its mail
        // identities and each calendar's own account address.
        std::vector<std::string> addresses;
        // Seconds each calendar may take to open before it is left out.
        int openTimeout = 30;
        // The view span around the days asked for: this many days before and after.
        int spanDaysBefore = 2, spanDaysAfter = 3;
        std::function<std::optional<Color>(std::string_view)> parseColor;
        std::function<void(const std::string&)> log;
        std::function<void()> eventsChanged, remindersChanged, stateChanged;
    };

    virtual ~CalendarService() = default;

    virtual State eventState() const = 0;
    virtual State taskState() const = 0;
    // A calendar is still opening or has yet to give its first events: an empty day is not
    // yet known to be empty.
    virtual bool isReadingEvents() const = 0;
    // Occurrences that overlap [from, to), floating and all-day times read in `zone` (an IANA
    // identifier). A span outside the views' moves them, and `eventsChanged` follows once the
    // new views have answered; until then the cache gives what it holds.
    virtual std::vector<CalendarEvent> events(Date from, Date to, const std::string& zone) = 0;
    // The iCalendar text of the event's series (for handing it to another program); none when
    // no calendar holds it.
    virtual std::optional<std::string> eventText(const std::string& identifier) = 0;
    virtual std::vector<Reminder> incompleteReminders(const std::string& zone) = 0;
    // Saves asynchronously; `saved` comes on a later turn with whether the save was made (a
    // failure is logged). None comes once the service has ended.
    virtual void complete(const std::string& identifier, Date now, std::function<void(bool)> saved) = 0;
    virtual void add(const std::string& title, Date now, std::function<void(bool)> saved) = 0;
};

// What libPelkoCalendarService.so exports as "pelko_calendar_service"; the caller owns the result.
using MakeCalendarService = CalendarService* (*)(const CalendarService::Options*);

}  // namespace pelko::platform
