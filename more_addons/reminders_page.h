// The reminders add-on's page: the open reminders as compact rows with a tick circle (1.5 s to
// take a tick back) and a one-line field that adds a new one; without access, a state that
// asks for it. It follows the model and refreshes it on appearing.
#pragma once

#include <functional>
#include <string>

#include "more_addons/reminders_list.h"
#include "platform/ui/view.h"

namespace pelko {

struct RemindersPage {
    RemindersList& list;
    std::function<void()> requestClose;  // the view model's: closes the notch

    ui::View body(Date now) const;
    ui::View row(const RemindersList::Item& item, Date now) const;

    // "Today", "Tomorrow", "Yesterday" or the day and short month, then ", " and the short time
    // when the reminder has one.
    static std::string when(Date due, bool hasTime, Date now);

private:
    ui::View content(Date now) const;
};

}  // namespace pelko
