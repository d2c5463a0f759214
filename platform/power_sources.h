// The machine's power sources as the battery monitor reads them: one description per source
// (an internal battery, a UPS, ...) with the values it reports, and a notice after each
// change. Linux: /sys/class/power_supply with UPower's notices (platform/linux/
// sysfs_power_supplies.h); tests and machines without them use the memory form.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/published.h"

namespace pelko::platform {

struct PowerSourceDescription {
    std::string type;                             // "InternalBattery" for the machine's own battery
    std::optional<int64_t> currentCapacity;       // "Current Capacity"
    std::optional<int64_t> maxCapacity;           // "Max Capacity"
    std::optional<bool> isCharging;               // "Is Charging"
    std::optional<std::string> powerSourceState;  // "Power Source State": "AC Power" or "Battery Power"
    bool operator==(const PowerSourceDescription&) const = default;
};

inline constexpr const char* internalBattery = "InternalBattery";
inline constexpr const char* acPower = "AC Power";
inline constexpr const char* batteryPower = "Battery Power";

class PowerSources {
public:
    virtual ~PowerSources() = default;
    // Every source's description; none when the information is missing.
    virtual std::optional<std::vector<PowerSourceDescription>> copyInfo() = 0;
    // Calls back on the main loop after each change, until the subscription ends.
    [[nodiscard]] virtual Subscription notifyChanges(std::function<void()> callback) = 0;

    static PowerSources& shared();
    static void setShared(PowerSources* sources);
};

// Sources that tests set; send changed after setting them.
class MemoryPowerSources final : public PowerSources {
public:
    std::optional<std::vector<PowerSourceDescription>> sources = std::vector<PowerSourceDescription>{};
    Signal<> changed;

    std::optional<std::vector<PowerSourceDescription>> copyInfo() override { return sources; }
    Subscription notifyChanges(std::function<void()> callback) override {
        return changed.subscribe([callback = std::move(callback)] { callback(); });
    }
};

}  // namespace pelko::platform
