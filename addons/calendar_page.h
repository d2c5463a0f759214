// The calendar add-on's page: today's date on the left and the agenda of today and tomorrow
// on the right, one row per event with a Join button for video calls; without calendar
// access, a permission state that asks for it. It reads the running calendar each time it
// is drawn, so it follows the calendar's status and agenda.
#pragma once

#include <optional>
#include <vector>

#include "moments/calendar_reminders.h"
#include "platform/ui/view.h"

namespace pelko {

struct CalendarPage {
    CalendarReminders& calendar;

    ui::View body(Date now) const;

    // The agenda item the "TOMORROW" header goes above: the first that does not start today.
    static std::optional<size_t> firstOfTomorrow(const std::vector<CalendarReminders::AgendaItem>& agenda, Date now);
    // A timed event that starts in less than 900 s, or is under way, gets a prominent Join.
    static bool joinIsProminent(const CalendarReminders::AgendaItem& item, Date now);
};

}  // namespace pelko
