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

std::vector<sdbus::Slot> watchManagedObjects(sdbus::IConnection& bus, const std::string& service,
                                             const std::string& managerPath, const std::string& objectsBelow,
                                             std::function<void()> changed) {
    auto heard = [changed = std::move(changed)](sdbus::Message&) { changed(); };
    std::vector<sdbus::Slot> slots;
    for (const char* member : {"InterfacesAdded", "InterfacesRemoved"})
        slots.push_back(bus.addMatch("type='signal',sender='" + service + "',path='" + managerPath + "',interface='" +
                                         managerInterface + "',member='" + member + "'",
                                     heard));
    slots.push_back(bus.addMatch("type='signal',sender='" + service + "',path_namespace='" + objectsBelow +
                                     "',interface='org.freedesktop.DBus.Properties',member='PropertiesChanged'",
                                 heard));
    return slots;
}

}  // namespace pelko::platform
