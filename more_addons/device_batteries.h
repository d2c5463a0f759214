// The batteries of the user's keyboards, mice and touchpads (UPower) and of connected Bluetooth
// headphones (BlueZ): one list sorted by name, published only when it changed, and `onLow` once
// per device when it reaches 15 % or less, re-armed when it climbs above 25 %. While the add-on
// runs a 300 s timer reads again and notes the machine's battery in the daily battery history.
// The add-on registry holds the one instance; the notch controller sets `onLow`. Main thread only.
#pragma once

#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "monitors/battery_detail.h"
#include "platform/accessory_batteries.h"
#include "platform/bluetooth_devices.h"
#include "platform/published.h"
#include "platform/run_loop.h"

namespace pelko {

class DeviceBatteries : public ObservableObject {
public:
    struct Device {
        std::string name;
        int level = 0;  // whole percent, 1 to 100
        std::string symbol;
        bool operator==(const Device&) const = default;
    };

    static constexpr double interval = 300, tolerance = 60;
    static constexpr int lowLevel = 15, rearmLevel = 25;

    // The sources default to the program's (AccessoryBatteries::shared() and
    // BluetoothDevices::shared() at each read).
    explicit DeviceBatteries(platform::RunLoop& loop, platform::AccessoryBatteries* accessories = nullptr,
                             platform::BluetoothDevices* bluetooth = nullptr);

    Published<std::vector<Device>> devices{this};
    // The batteries page shows the machine's battery health page instead of the rings; only
    // the page reads and writes it.
    Published<bool> showsAdvanced{this, false};
    // What the health page shows in demo pictures.
    std::optional<BatteryDetail> demoDetail;
    std::function<void(const Device&)> onLow;
    bool isDemo = false;

    // A request for the state it is in changes nothing; starting reads at once.
    void setRunning(bool on);
    bool isRunning() const { return timer_.isActive(); }
    // Accessories, then headphones; while running, also the day's battery-history note.
    void refresh();
    // A raw list in source order: the first of each name is kept, sorted by name in plain
    // character order, published when it differs, then the low warnings.
    void update(const std::vector<Device>& list);

    // The accessories with a level of 1 to 100 and a name, with their symbols.
    static std::vector<Device> accessories(const std::vector<platform::AccessoryBattery>& read);
    // The symbol by the words of the product's name (keyboard, then trackpad or touchpad, in any
    // case), else by the accessory's kind.
    static std::string symbol(const std::string& name, platform::AccessoryBattery::Kind kind);
    // The connected headphones with a level of 1 to 100 and a name, with the AirPods monitor's
    // symbols; nothing without the permission. Only headphone kinds count: a mouse or a
    // keyboard that also reports its battery over Bluetooth is never listed as headphones.
    static std::vector<Device> headphones(platform::BluetoothDevices& bluetooth);

private:
    platform::AccessoryBatteries& accessorySource() const {
        return accessories_ ? *accessories_ : platform::AccessoryBatteries::shared();
    }
    platform::BluetoothDevices& bluetoothSource() const {
        return bluetooth_ ? *bluetooth_ : platform::BluetoothDevices::shared();
    }

    platform::RunLoop& loop_;
    platform::AccessoryBatteries* accessories_;
    platform::BluetoothDevices* bluetooth_;
    std::set<std::string> warned_;  // warned and not yet re-armed; kept across stops
    platform::Cancellable timer_;
};

}  // namespace pelko
