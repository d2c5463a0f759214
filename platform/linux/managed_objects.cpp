/*
 * Reads a service's object tree in one blocking call and turns its change signals into a single
 * callback. The match rules all lead to changedSoon(), which posts one turn however many signals
 * arrive, and the callback takes no details, so its owner has to read the objects again.
 */
#include "platform/linux/managed_objects.h"

namespace pelko::platform {

namespace {
constexpr const char* managerInterface = "org.freedesktop.DBus.ObjectManager";
}

ManagedObjects managedObjects(sdbus::IConnection& bus, const std::string& service, const std::string& managerPath) {
    auto manager = sdbus::createProxy(bus, service, managerPath);
    ManagedObjects objects;
    manager->callMethod("GetManagedObjects").onInterface(managerInterface).storeResultsTo(objects);
    return objects;
}

ManagedObjectsWatch::ManagedObjectsWatch(RunLoop& loop, sdbus::IConnection& bus, const std::string& service,
                                         const std::string& managerPath, const std::string& objectsBelow,
                                         std::function<void()> changed)
    : loop_(loop), changed_(std::move(changed)) {
    auto heard = [this](sdbus::Message&) { changedSoon(); };
    for (const char* member : {"InterfacesAdded", "InterfacesRemoved"})
        slots_.push_back(bus.addMatch("type='signal',sender='" + service + "',path='" + managerPath + "',interface='" +
                                          managerInterface + "',member='" + member + "'",
                                      heard));
    // A path_namespace rule matches the given path itself as well as the paths beneath it.
    slots_.push_back(bus.addMatch("type='signal',sender='" + service + "',path_namespace='" + objectsBelow +
                                      "',interface='org.freedesktop.DBus.Properties',member='PropertiesChanged'",
                                  heard));
}

void ManagedObjectsWatch::changedSoon() {
    // While a turn is posted, further signals add nothing: five in a burst give one callback.
    if (pending_) return;
    pending_ = true;
    loop_.post([this, alive = std::weak_ptr<bool>(alive_)] {
        if (!alive.lock()) return;
        // Cleared before the callback, so that a signal heard while it runs posts another turn
        // instead of being lost.
        pending_ = false;
        changed_();
    });
}

}  // namespace pelko::platform
