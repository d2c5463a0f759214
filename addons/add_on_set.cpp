#include "addons/add_on.h"
#include "core/settings.h"
#include "moments/calendar_reminders.h"

namespace pelko {

void AddOn::set(bool on) const {
    auto& settings = Settings::shared();
    std::set<AddOn> chosen = settings.addOns.get();
    if (on)
        chosen.insert(*this);
    else
        chosen.erase(*this);
    // Assigned whole, so subscribers hear it (and the store saves it) even when nothing changed.
    settings.addOns = std::move(chosen);
    if (on && (value == calendar || value == moments))
        if (auto* reminders = CalendarReminders::live()) reminders->requestAccess();
}

}  // namespace pelko
