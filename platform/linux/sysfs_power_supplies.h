// The machine's power supplies, under /sys/class/power_supply: every "Battery" of the system
// (not a mouse's or a headset's, whose scope is "Device") is an internal battery with its
// charge in percent ("capacity", else energy or charge now over full) and its charging state
// ("status"); the power source is "AC Power" while a "Mains" or USB supply is online (or, with
// none to ask, while the battery is not discharging). Change notices come from UPower's
// PropertiesChanged on the system bus, taken only from UPower itself; without UPower the
// supplies are read every 2 s.
//
// The first battery is also the battery registry: the same reading of its files, turned into
// the detail's keys. Charges in µAh become mAh; energies in µWh become mAh at the battery's
// design voltage ("voltage_min_design", else the present one, so a full charge does not seem
// to shrink as the voltage sags); µV become mV; the current (or the power over the voltage) is
// signed, negative while discharging; "temp" in tenths of a degree becomes hundredths; the time
// to empty (discharging) or to full (charging) becomes minutes; the manufacture date is packed
// as (year − 1980) × 512 + month × 32 + day. A value the kernel does not give, or gives as
// something other than a whole number (or negative, for what cannot be), is left out.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/battery_registry.h"
#include "platform/power_sources.h"
#include "platform/run_loop.h"

// The whole connection type, so callers may pass nullptr for none.
#include <sdbus-c++/IConnection.h>

namespace sdbus {
class IProxy;
}  // namespace sdbus

namespace pelko::platform {

class LoopBus;

// One supply's files as the kernel gives them.
struct SysfsSupply {
    std::string name, type, scope, status;
    std::optional<int64_t> online, present, capacity;
    std::optional<int64_t> energyNow, energyFull, energyFullDesign;  // µWh
    std::optional<int64_t> chargeNow, chargeFull, chargeFullDesign;  // µAh
    std::optional<int64_t> voltageNow, voltageMinDesign;             // µV
    std::optional<int64_t> currentNow, powerNow;                     // µA, µW; signed by some drivers
    std::optional<int64_t> cycleCount;
    std::optional<int64_t> temp;                     // tenths of a degree Celsius
    std::optional<int64_t> timeToEmpty, timeToFull;  // seconds
    std::optional<int64_t> manufactureYear, manufactureMonth, manufactureDay;
    std::string manufacturer, modelName, serialNumber;

    bool isExternalPower() const { return type == "Mains" || type.starts_with("USB"); }
    bool isSystemBattery() const { return type == "Battery" && scope != "Device"; }
};

class SysfsPowerSupplies final : public PowerSources, public BatteryRegistry {
public:
    // `system`: a system-bus connection for UPower, or nullptr for none.
    SysfsPowerSupplies(RunLoop& loop, std::filesystem::path root, std::unique_ptr<sdbus::IConnection> system);
    ~SysfsPowerSupplies() override;

    std::optional<std::vector<PowerSourceDescription>> copyInfo() override;
    Subscription notifyChanges(std::function<void()> callback) override;
    std::optional<PropertyDictionary> copyBatteryProperties() override;

    // Every supply under the folder, by name; none when the folder cannot be read.
    static std::optional<std::vector<SysfsSupply>> readSupplies(const std::filesystem::path& root);
    // A battery's facts under the detail's keys; `externalPower`: the machine runs on a charger.
    static PropertyDictionary batteryProperties(const SysfsSupply& battery, bool externalPower);

    // True when UPower answered and tells of changes; else they are polled.
    bool hearsUPower() const { return !proxies_.empty(); }
    static constexpr double pollInterval = 2;

private:
    void heard();

    RunLoop& loop_;
    std::filesystem::path root_;
    std::unique_ptr<LoopBus> bus_;
    std::vector<std::unique_ptr<sdbus::IProxy>> proxies_;
    Signal<> changed_;
    Cancellable poll_;
    bool posted_ = false;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace pelko::platform
