#include "platform/reminder_store.h"

#include <algorithm>

#include "platform/run_loop.h"
#include "platform/service_slot.h"

namespace pelko::platform {

ReminderStore& ReminderStore::shared() {
    static MemoryReminderStore none;
    return ServiceSlot<ReminderStore>::get(none);
}
void ReminderStore::setShared(ReminderStore* store) {
    ServiceSlot<ReminderStore>::set(store);
}

void MemoryReminderStore::requestAccess(std::function<void()> done) {
    ++accessRequests;
    RunLoop::main().post([this, done = std::move(done)] {
        if (access == CalendarAccess::notDetermined) access = answer;
        if (done) done();
    });
}

bool MemoryReminderStore::complete(const std::string& identifier) {
    auto it = std::find_if(items.begin(), items.end(), [&](const Reminder& r) { return r.identifier == identifier; });
    if (it == items.end() || !saves) return false;
    items.erase(it);
    completed.push_back(identifier);
    changed.send();
    return true;
}

bool MemoryReminderStore::add(const std::string& title) {
    if (!saves) return false;
    added.push_back(title);
    items.push_back(Reminder{"added-" + std::to_string(added.size()), title, std::nullopt, false, colors::orange});
    changed.send();
    return true;
}

}  // namespace pelko::platform
