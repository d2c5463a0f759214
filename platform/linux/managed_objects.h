// What a system service publishes through its object manager (org.freedesktop.DBus.
// ObjectManager): every object with its interfaces and their properties, read in one call, and
// the signals that say the set has changed. Shared by the Linux forms over BlueZ and UDisks2.
#pragma once

#include <sdbus-c++/sdbus-c++.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/run_loop.h"

namespace pelko::platform {

using DBusProperties = std::map<std::string, sdbus::Variant>;
using DBusInterfaces = std::map<std::string, DBusProperties>;
using ManagedObjects = std::map<sdbus::ObjectPath, DBusInterfaces>;

// One property of one of the object's interfaces; nothing where it is missing or of another
// type than the service documents.
template <class T>
std::optional<T> property(const DBusInterfaces& object, const char* interface, const char* name) {
    auto i = object.find(interface);
    if (i == object.end()) return std::nullopt;
    auto p = i->second.find(name);
    if (p == i->second.end()) return std::nullopt;
    try {
        return p->second.get<T>();
    } catch (const sdbus::Error&) {
        return std::nullopt;
    }
}

// The objects the manager at `managerPath` of `service` holds; throws when it does not answer.
ManagedObjects managedObjects(sdbus::IConnection& bus, const std::string& service, const std::string& managerPath);

// Watches for an object added or removed at the manager and a property changed on an object
// below `objectsBelow`, and calls `changed` once on the loop's next turn after any number of
// them: the signals of one change come together. The rules name the sender: the bus daemon
// passes on only what the service itself sent.
class ManagedObjectsWatch {
public:
    ManagedObjectsWatch(RunLoop& loop, sdbus::IConnection& bus, const std::string& service,
                        const std::string& managerPath, const std::string& objectsBelow, std::function<void()> changed);
    ManagedObjectsWatch(const ManagedObjectsWatch&) = delete;
    ManagedObjectsWatch& operator=(const ManagedObjectsWatch&) = delete;

private:
    void changedSoon();

    RunLoop& loop_;
    std::function<void()> changed_;
    bool pending_ = false;
    std::vector<sdbus::Slot> slots_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace pelko::platform
