/*
 * Keeps a snapshot of the devices and turns its changes into connect, disconnect and battery
 * signals. The constructor takes the first snapshot and then sets up a watch; when the watch
 * calls, compare() reads the whole object tree again, sets it against the snapshot, replaces that
 * and sends the differences. pairedDevices() answers from the snapshot without asking the bus.
 */
#include "platform/linux/bluez_devices.h"

#include <sdbus-c++/sdbus-c++.h>

#include "platform/linux/loop_bus.h"
#include "platform/linux/managed_objects.h"
#include "platform/system_log.h"

namespace pelko::platform {

namespace {

constexpr const char* service = "org.bluez";
constexpr const char* deviceInterface = "org.bluez.Device1";
constexpr const char* batteryInterface = "org.bluez.Battery1";

std::vector<BluetoothDevice> devicesOf(const ManagedObjects& objects) {
    std::vector<BluetoothDevice> out;
    for (auto& [path, object] : objects) {
        if (!object.contains(deviceInterface)) continue;
        BluetoothDevice d;
        d.connected = property<bool>(object, deviceInterface, "Connected").value_or(false);
        if (!d.connected && !property<bool>(object, deviceInterface, "Paired").value_or(false)) continue;
        d.address = property<std::string>(object, deviceInterface, "Address").value_or(path);
        d.name = property<std::string>(object, deviceInterface, "Alias");
        // An empty Alias falls back to Name, and an empty Name becomes no name at all, so
        // listeners have one case to handle instead of two.
        if (!d.name || d.name->empty()) d.name = property<std::string>(object, deviceInterface, "Name");
        if (d.name && d.name->empty()) d.name.reset();
        if (auto cls = property<uint32_t>(object, deviceInterface, "Class")) {
            // The major class is bits 8 to 12 of the Class of Device: 0x240404 shifted by 8 is
            // 0x2404, and masked with 0x1f gives 4, audio/video. The shift binds tighter than the
            // mask, so no parentheses are needed.
            d.majorClass = int(*cls >> 8 & 0x1f);
        } else {
            auto icon = property<std::string>(object, deviceInterface, "Icon").value_or("");
            if (icon == "audio-headset" || icon == "audio-headphones" || icon == "audio-card") d.majorClass = 4;
        }
        if (auto level = property<uint8_t>(object, batteryInterface, "Percentage")) d.battery = int(*level);
        out.push_back(std::move(d));
    }
    return out;
}

class BlueZDevices final : public BluetoothDevices {
public:
    BlueZDevices(RunLoop& loop, std::unique_ptr<sdbus::IConnection> bus) : bus_(loop, std::move(bus)) {
        // The snapshot must be in place before the watch exists, as compare() measures changes
        // against it.
        last_ = read();  // throws when BlueZ does not answer
        watch_ = std::make_unique<ManagedObjectsWatch>(loop, bus_.connection(), service, "/", "/org/bluez",
                                                       [this] { compare(); });
    }

    Authorization authorization() override { return Authorization::allowedAlways; }
    std::vector<BluetoothDevice> pairedDevices() override { return last_; }
    Subscription onConnect(std::function<void(const BluetoothDevice&)> heard) override {
        return connects_.subscribe(std::move(heard));
    }
    Subscription onDisconnect(std::function<void(const BluetoothDevice&)> heard) override {
        return disconnects_.subscribe(std::move(heard));
    }
    Subscription onBattery(std::function<void(const BluetoothDevice&)> heard) override {
        return batteries_.subscribe(std::move(heard));
    }

private:
    std::vector<BluetoothDevice> read() {
        auto objects = managedObjects(bus_.connection(), service, "/");
        // The blocking call may have taken other messages off the socket into the connection's
        // queue, where the descriptor no longer announces them, so a processing turn is asked for
        // here.
        bus_.scheduleProcess();
        return devicesOf(objects);
    }

    void compare() {
        std::vector<BluetoothDevice> now;
        try {
            now = read();
        } catch (const sdbus::Error&) {
            now.clear();  // BlueZ went away: nothing is connected any more
        }
        auto changes = compareBluetoothDevices(last_, now);
        // Replaced before any signal goes out, so a listener that calls pairedDevices() already
        // sees the new state.
        last_ = std::move(now);
        for (auto& d : changes.connected) connects_.send(d);
        for (auto& d : changes.disconnected) disconnects_.send(d);
        for (auto& d : changes.battery) batteries_.send(d);
    }

    LoopBus bus_;
    std::vector<BluetoothDevice> last_;
    Signal<BluetoothDevice> connects_, disconnects_, batteries_;
    // Declared last and so destroyed first: its callback uses the members above, and it was given
    // bus_'s connection.
    std::unique_ptr<ManagedObjectsWatch> watch_;
};

}  // namespace

std::unique_ptr<BluetoothDevices> makeBlueZDevices(RunLoop& loop) {
    auto system = LoopBus::connect(true, "bluetooth");
    if (!system) return nullptr;
    return makeBlueZDevices(loop, std::move(system));
}

// The constructor's first read finds out whether BlueZ answers. Its error ends here as a notice
// and a null result, so callers check a pointer and need not catch bus errors. The connection is
// consumed either way.
std::unique_ptr<BluetoothDevices> makeBlueZDevices(RunLoop& loop, std::unique_ptr<sdbus::IConnection> system) {
    try {
        return std::make_unique<BlueZDevices>(loop, std::move(system));
    } catch (const sdbus::Error& e) {
        platformNotice("bluetooth: BlueZ does not answer on the system bus (" + e.getMessage() +
                       "): headphones are noticed from the sound output alone");
        return nullptr;
    }
}

}  // namespace pelko::platform
