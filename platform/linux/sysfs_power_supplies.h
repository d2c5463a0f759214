// The machine's power supplies, under /sys/class/power_supply: every "Battery" of the system
// (not a mouse's or a headset's, whose scope is "Device") is an internal battery with its
// charge in percent ("capacity", else energy or charge now over full) and its charging state
// ("status"); the power source is "AC Power" while a "Mains" or USB supply is online (or, with
// none to ask, while the battery is not discharging). Change notices come from UPower's
// PropertiesChanged on the system bus, taken only from UPower itself; without UPower the
// supplies are read every 2 s.
#pragma once

#include <filesystem>
#include <memory>

#include "platform/power_sources.h"
#include "platform/run_loop.h"

// The whole connection type, so callers may pass nullptr for none.
#include <sdbus-c++/IConnection.h>

namespace sdbus {
class IProxy;
}  // namespace sdbus

namespace pelko::platform {

class LoopBus;

class SysfsPowerSupplies final : public PowerSources {
public:
    // `system`: a system-bus connection for UPower, or nullptr for none.
    SysfsPowerSupplies(RunLoop& loop, std::filesystem::path root, std::unique_ptr<sdbus::IConnection> system);
    ~SysfsPowerSupplies() override;

    std::optional<std::vector<PowerSourceDescription>> copyInfo() override;
    Subscription notifyChanges(std::function<void()> callback) override;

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
