// The batteries of the user's keyboards, mice and touchpads: one list sorted by name, published
// only when it changed, and `onLow` once per device when it reaches 15 % or less, re-armed when
// it climbs above 25 %. While the add-on runs a 300 s timer reads again. The add-on registry
// holds the one instance; the notch controller sets `onLow`. Main thread only.
// FIXME: headphones over BlueZ, the daily battery-history note and the health page's demo
// detail join with the battery issue's Bluetooth devices and battery details.
#pragma once

#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "monitors/battery_detail.h"
#include "platform/accessory_batteries.h"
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

    // The source defaults to the program's (AccessoryBatteries::shared() at each read).
    explicit DeviceBatteries(platform::RunLoop& loop, platform::AccessoryBatteries* source = nullptr);

    Published<std::vector<Device>> devices{this};
    Published<bool> showsAdvanced{this, false};  // only the batteries page reads and writes it
    std::function<void(const Device&)> onLow;
    bool isDemo = false;

    // A request for the state it is in changes nothing; starting reads at once.
    void setRunning(bool on);
    bool isRunning() const { return timer_.isActive(); }
    void refresh();
    // A raw list in source order: the first of each name is kept, sorted by name in plain
    // character order, published when it differs, then the low warnings.
    void update(const std::vector<Device>& list);

    // The accessories with a level of 1 to 100 and a name, with their symbols.
    static std::vector<Device> accessories(const std::vector<platform::AccessoryBattery>& read);
    // The symbol by the words of the product's name (keyboard, then trackpad or touchpad, in any
    // case), else by the accessory's kind.
    static std::string symbol(const std::string& name, platform::AccessoryBattery::Kind kind);

private:
    platform::AccessoryBatteries& source() const { return source_ ? *source_ : platform::AccessoryBatteries::shared(); }

    platform::RunLoop& loop_;
    platform::AccessoryBatteries* source_;
    std::set<std::string> warned_;  // warned and not yet re-armed; kept across stops
    platform::Cancellable timer_;
};

}  // namespace pelko
