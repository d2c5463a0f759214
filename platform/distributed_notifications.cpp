/*
 * Keeps one signal per notification name and sends each post through the signal of its name. An
 * entry appears when its name is first observed and is never removed, so posting a name nobody has
 * observed does nothing.
 */
#include "platform/distributed_notifications.h"

#include "platform/service_slot.h"

namespace pelko::platform {

Subscription DistributedNotifications::observe(const std::string& name, Handler handler) {
    for (auto& e : entries_)
        if (e->name == name) return e->signal.subscribe(std::move(handler));
    // Held by pointer so that the signal keeps its address when the vector grows.
    entries_.push_back(std::make_unique<Entry>());
    entries_.back()->name = name;
    return entries_.back()->signal.subscribe(std::move(handler));
}

void DistributedNotifications::post(const std::string& name, const PropertyDictionary& userInfo,
                                    const std::string& sender) {
    for (auto& e : entries_)
        if (e->name == name) e->signal.send(userInfo, sender);
}

DistributedNotifications& DistributedNotifications::shared() {
    static DistributedNotifications centre;
    return ServiceSlot<DistributedNotifications>::get(centre);
}
void DistributedNotifications::setShared(DistributedNotifications* centre) {
    ServiceSlot<DistributedNotifications>::set(centre);
}

}  // namespace pelko::platform
