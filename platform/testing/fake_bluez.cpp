/*
 * Keeps a table of devices, each exported as D-Bus objects whose property getters read the table's
 * entry directly. Every public method goes through onThread(), which runs the change on the bus
 * thread and waits, so the entries and the connection need no lock of their own. A change first
 * updates the entry and then emits the signal, because the signal's values come from the same
 * getters.
 */
#include "platform/testing/fake_bluez.h"

#include <sdbus-c++/sdbus-c++.h>

#include <algorithm>
#include <map>

#include "platform/testing/bus_thread.h"

namespace pelko::testing {

namespace {
constexpr const char* deviceInterface = "org.bluez.Device1";
constexpr const char* batteryInterface = "org.bluez.Battery1";

// Gives "/org/bluez/hci0/dev_AA_BB_CC_DD_EE_01" for "AA:BB:CC:DD:EE:01", as a colon is not allowed
// in an object path.
std::string pathOf(const std::string& address) {
    std::string tail = address;
    std::replace(tail.begin(), tail.end(), ':', '_');
    return "/org/bluez/hci0/dev_" + tail;
}
}  // namespace

struct FakeBlueZ::State {
    struct Entry {
        Device device;
        // Two objects on the same path, one for each interface, so that the battery can appear
        // later than the device.
        std::unique_ptr<sdbus::IObject> object, battery;
        int reads = 0;
    };
    std::unique_ptr<sdbus::IConnection> bus;
    std::unique_ptr<sdbus::IObject> manager;
    std::map<std::string, std::unique_ptr<Entry>> devices;
    std::unique_ptr<BusThread> thread;

    // The getter holds a reference to the entry, which stays valid because entries live on the
    // heap and own the object that holds the getter.
    void addBattery(Entry& e) {
        e.battery = sdbus::createObject(*bus, pathOf(e.device.address));
        e.battery->registerProperty("Percentage").onInterface(batteryInterface).withGetter([&e] {
            // The property is a D-Bus byte, so percentages have to fit in 0 to 255.
            return uint8_t(e.device.battery.value_or(0));
        });
        e.battery->finishRegistration();
        e.battery->emitInterfacesAddedSignal({batteryInterface});
    }
};

FakeBlueZ::FakeBlueZ(const std::string& busAddress) : state_(std::make_unique<State>()) {
    auto& s = *state_;
    s.bus = sdbus::createSessionBusConnectionWithAddress(busAddress);
    s.bus->requestName("org.bluez");
    s.manager = sdbus::createObject(*s.bus, "/");
    // Signals about added and removed interfaces need an object manager at or above the device's
    // path; the root covers them all.
    s.manager->addObjectManager();
    s.manager->finishRegistration();
    // Started last, so that the setup above has the connection to itself.
    s.thread = std::make_unique<BusThread>(*s.bus);
}

// The devices' objects are released on the bus thread while it still serves the connection; the
// thread is then joined before the manager and the connection go.
FakeBlueZ::~FakeBlueZ() {
    onThread([](State& s) { s.devices.clear(); });
    state_->thread.reset();
}

void FakeBlueZ::onThread(std::function<void(State&)> change) {
    // Capturing by reference is enough, since run() returns only after the job has finished.
    state_->thread->run([this, &change] { change(*state_); });
}

void FakeBlueZ::add(const Device& device) {
    onThread([device](State& s) {
        auto& e = s.devices[device.address];
        // Adding a known address again destroys the old entry and its objects before new ones take
        // the path. No removal is signalled, and the read count starts again at 0.
        e = std::make_unique<State::Entry>();
        e->device = device;
        auto* entry = e.get();
        e->object = sdbus::createObject(*s.bus, pathOf(device.address));
        auto& o = *e->object;
        o.registerProperty("Address").onInterface(deviceInterface).withGetter([entry] {
            return entry->device.address;
        });
        o.registerProperty("Alias").onInterface(deviceInterface).withGetter([entry] { return entry->device.alias; });
        o.registerProperty("Name").onInterface(deviceInterface).withGetter([entry] { return entry->device.alias; });
        o.registerProperty("Paired").onInterface(deviceInterface).withGetter([entry] { return entry->device.paired; });
        o.registerProperty("Connected").onInterface(deviceInterface).withGetter([entry] {
            ++entry->reads;
            return entry->device.connected;
        });
        // Registered only when there is a value, which is what lets the getter dereference the
        // optional.
        if (device.deviceClass)
            o.registerProperty("Class").onInterface(deviceInterface).withGetter([entry] {
                return *entry->device.deviceClass;
            });
        if (!device.icon.empty())
            o.registerProperty("Icon").onInterface(deviceInterface).withGetter([entry] { return entry->device.icon; });
        o.finishRegistration();
        o.emitInterfacesAddedSignal({deviceInterface});
        if (device.battery) s.addBattery(*e);
    });
}

void FakeBlueZ::setConnected(const std::string& address, bool connected) {
    onThread([address, connected](State& s) {
        auto it = s.devices.find(address);
        // An unknown address is ignored, without a signal.
        if (it == s.devices.end()) return;
        it->second->device.connected = connected;
        it->second->object->emitPropertiesChangedSignal(deviceInterface, {"Connected"});
    });
}

void FakeBlueZ::setBattery(const std::string& address, int percent) {
    onThread([address, percent](State& s) {
        auto it = s.devices.find(address);
        if (it == s.devices.end()) return;
        auto& e = *it->second;
        e.device.battery = percent;
        // The first percentage for a device without a battery announces the interface; later ones
        // only signal the changed property.
        if (!e.battery)
            s.addBattery(e);
        else
            e.battery->emitPropertiesChangedSignal(batteryInterface, {"Percentage"});
    });
}

int FakeBlueZ::reads(const std::string& address) {
    // Stays 0 for an address that is not in the table.
    int n = 0;
    onThread([&](State& s) {
        if (auto it = s.devices.find(address); it != s.devices.end()) n = it->second->reads;
    });
    return n;
}

void FakeBlueZ::remove(const std::string& address) {
    onThread([address](State& s) {
        auto it = s.devices.find(address);
        if (it == s.devices.end()) return;
        // Removal is signalled battery first, then device, and before the erase, which destroys
        // the objects that send the signals.
        if (it->second->battery) it->second->battery->emitInterfacesRemovedSignal({batteryInterface});
        it->second->object->emitInterfacesRemovedSignal({deviceInterface});
        s.devices.erase(it);
    });
}

}  // namespace pelko::testing
