/*
 * Tells whether low power mode is on by reading the active profile over D-Bus at each question, so
 * no profile is cached. The factory tries the known service names in turn, and the first that
 * answers is kept for the object's lifetime. The same read serves both the search and the later
 * questions.
 */
#include "platform/linux/power_profiles.h"

#include <sdbus-c++/sdbus-c++.h>

#include <optional>
#include <string>

#include "platform/linux/loop_bus.h"
#include "platform/system_log.h"

namespace pelko::platform {

namespace {

struct Name {
    const char* service;
    const char* path;
};
constexpr Name names[] = {{"net.hadess.PowerProfiles", "/net/hadess/PowerProfiles"},
                          {"org.freedesktop.UPower.PowerProfiles", "/org/freedesktop/UPower/PowerProfiles"}};

std::optional<std::string> activeProfile(sdbus::IConnection& bus, const Name& name) {
    try {
        auto proxy = sdbus::createProxy(bus, name.service, name.path);
        // The service name doubles as the interface name.
        return proxy->getProperty("ActiveProfile").onInterface(name.service).get<std::string>();
    } catch (const sdbus::Error&) {
        // A failed read becomes none, which the factory takes as "try the next name" and isEnabled
        // as off.
        return std::nullopt;
    }
}

class PowerProfilesLowPowerMode final : public LowPowerMode {
public:
    PowerProfilesLowPowerMode(RunLoop& loop, std::unique_ptr<sdbus::IConnection> bus, Name name)
        : bus_(loop, std::move(bus)), name_(name) {}

    bool isEnabled() override {
        auto profile = activeProfile(bus_.connection(), name_);
        // The blocking read may have pulled other messages into the connection's queue, where the
        // socket no longer wakes the loop for them.
        bus_.scheduleProcess();
        return profile == "power-saver";
    }

private:
    LoopBus bus_;
    Name name_;
};

}  // namespace

std::unique_ptr<LowPowerMode> makePowerProfilesLowPowerMode(RunLoop& loop) {
    auto system = LoopBus::connect(true, "power profiles");
    if (!system) return nullptr;
    return makePowerProfilesLowPowerMode(loop, std::move(system));
}

std::unique_ptr<LowPowerMode> makePowerProfilesLowPowerMode(RunLoop& loop, std::unique_ptr<sdbus::IConnection> system) {
    // The connection is moved only on a match, so a failed name leaves it usable for the next.
    for (auto& name : names)
        if (activeProfile(*system, name))
            return std::make_unique<PowerProfilesLowPowerMode>(loop, std::move(system), name);
    platformNotice("power profiles: no power-profiles-daemon on the system bus: Low Power Mode reads as off");
    return nullptr;
}

}  // namespace pelko::platform
