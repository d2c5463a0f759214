// The batteries of the user's wireless keyboards, mice and touchpads, as the device batteries
// add-on reads them: one reading per accessory with its kind, product name and charge. Linux:
// UPower on the system bus (platform/linux/upower_accessories.h); tests drive the memory form.
// Main thread only.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace pelko::platform {

struct AccessoryBattery {
    enum class Kind { keyboard, mouse, touchpad };
    Kind kind = Kind::mouse;
    std::optional<std::string> product;  // none when the accessory gave no name
    double percentage = 0;               // as reported
    bool operator==(const AccessoryBattery&) const = default;
};

class AccessoryBatteries {
public:
    virtual ~AccessoryBatteries() = default;
    // The accessories with a battery, in the system's order; empty when it cannot be asked.
    virtual std::vector<AccessoryBattery> accessories() = 0;

    // The program's: the memory one (no accessories) until the desktop installs its own.
    static AccessoryBatteries& shared();
    static void setShared(AccessoryBatteries* batteries);
};

class MemoryAccessoryBatteries final : public AccessoryBatteries {
public:
    std::vector<AccessoryBattery> items;
    int reads = 0;
    std::vector<AccessoryBattery> accessories() override {
        ++reads;
        return items;
    }
};

}  // namespace pelko::platform
