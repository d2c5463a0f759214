#include "moments/calendar_reminders.h"

namespace pelko {

namespace {
CalendarReminders*& liveInstance() {
    static CalendarReminders* p = nullptr;
    return p;
}
}  // namespace

std::vector<CalendarReminders::AgendaItem> CalendarReminders::agenda(Date) const { return demoAgenda_; }

void CalendarReminders::openInCalendar(const Reminder& reminder) {
    if (opener) opener(reminder);
}

CalendarReminders* CalendarReminders::live() { return liveInstance(); }
void CalendarReminders::setLive(CalendarReminders* reminders) { liveInstance() = reminders; }

}  // namespace pelko
