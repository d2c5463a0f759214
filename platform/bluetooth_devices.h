// The machine's Bluetooth devices, as far as the headphone activity needs them: the paired
// ones with their name, connection, major device class and battery, and notices when one
// connects, disconnects or reports a new battery level. Linux: BlueZ on the system bus
// (platform/linux/bluez_devices.h); tests drive the memory form. Main thread only.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/published.h"

namespace pelko::platform {

struct BluetoothDevice {
    std::string address;              // the identity: "AA:BB:CC:DD:EE:FF"
    std::optional<std::string> name;  // none when the device gave none
    bool connected = false;
    int majorClass = 0;          // of the class of device; 4 is audio and video
    std::optional<int> battery;  // the one battery level the device reports, as given
    bool operator==(const BluetoothDevice&) const = default;

    // Headphones and headsets: of the audio and video class.
    bool isHeadphones() const { return majorClass == 4; }
    // The battery when it is a level of 1 to 100.
    std::optional<int> level() const {
        if (battery && *battery >= 1 && *battery <= 100) return battery;
        return std::nullopt;
    }
};

class BluetoothDevices {
public:
    // Whether this program may see the devices: 0 not asked yet, 2 denied, 3 allowed.
    enum class Authorization { notDetermined = 0, restricted = 1, denied = 2, allowedAlways = 3 };

    virtual ~BluetoothDevices() = default;
    virtual Authorization authorization() = 0;
    virtual std::vector<BluetoothDevice> pairedDevices() = 0;

    // Each called on the main loop with the device as it is then; ends with the subscription.
    [[nodiscard]] virtual Subscription onConnect(std::function<void(const BluetoothDevice&)> heard) = 0;
    [[nodiscard]] virtual Subscription onDisconnect(std::function<void(const BluetoothDevice&)> heard) = 0;
    [[nodiscard]] virtual Subscription onBattery(std::function<void(const BluetoothDevice&)> heard) = 0;

    // The program's: the memory one (no devices, denied) until the desktop installs its own.
    static BluetoothDevices& shared();
    static void setShared(BluetoothDevices* devices);
};

// The notices between two readings of the devices, in the order of `after`: a device that is
// connected now and was not (or was not there) connects; one that was connected and is not,
// or is gone, disconnects; a connected one whose battery changed reports it.
struct BluetoothChanges {
    std::vector<BluetoothDevice> connected, disconnected, battery;
};
BluetoothChanges compareBluetoothDevices(const std::vector<BluetoothDevice>& before,
                                         const std::vector<BluetoothDevice>& after);

// What tests drive: devices come, connect, go and change their battery as the system's would.
class MemoryBluetoothDevices final : public BluetoothDevices {
public:
    Authorization allowed = Authorization::allowedAlways;
    std::vector<BluetoothDevice> devices;

    Authorization authorization() override { return allowed; }
    std::vector<BluetoothDevice> pairedDevices() override { return devices; }
    Subscription onConnect(std::function<void(const BluetoothDevice&)> heard) override;
    Subscription onDisconnect(std::function<void(const BluetoothDevice&)> heard) override;
    Subscription onBattery(std::function<void(const BluetoothDevice&)> heard) override;

    // Adds or replaces the device (by address) and tells of its connection or battery change.
    void put(const BluetoothDevice& device);

private:
    Signal<BluetoothDevice> connects_, disconnects_, batteries_;
};

}  // namespace pelko::platform
