// The machine's own battery as one dictionary of facts, under the keys the battery detail
// reads ("DesignCapacity", "CycleCount", "Voltage", "Amperage", "Temperature", ...), with
// "BatteryInstalled" false for an empty bay; none when the machine has no battery. Linux:
// the first battery under /sys/class/power_supply, read by the power supplies' own reader
// (platform/linux/sysfs_power_supplies.h); tests and machines without one use the memory form.
#pragma once

#include <optional>

#include "platform/property_value.h"

namespace pelko::platform {

class BatteryRegistry {
public:
    virtual ~BatteryRegistry() = default;
    // A fresh reading each call.
    virtual std::optional<PropertyDictionary> copyBatteryProperties() = 0;

    static BatteryRegistry& shared();
    static void setShared(BatteryRegistry* registry);
};

// What tests set.
class MemoryBatteryRegistry final : public BatteryRegistry {
public:
    std::optional<PropertyDictionary> properties;
    std::optional<PropertyDictionary> copyBatteryProperties() override { return properties; }
};

}  // namespace pelko::platform
