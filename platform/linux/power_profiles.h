// Low-power mode from power-profiles-daemon on the system bus: on while its ActiveProfile is
// "power-saver". The daemon answers as net.hadess.PowerProfiles (and, from version 0.20, as
// org.freedesktop.UPower.PowerProfiles too); the property is read on each question, so there
// is nothing to follow.
#pragma once

#include <memory>

#include "platform/low_power_mode.h"
#include "platform/run_loop.h"

namespace sdbus {
class IConnection;
}

namespace pelko::platform {

// None (and a notice) when no power-profiles-daemon answers on the system bus.
std::unique_ptr<LowPowerMode> makePowerProfilesLowPowerMode(RunLoop& loop);
std::unique_ptr<LowPowerMode> makePowerProfilesLowPowerMode(RunLoop& loop, std::unique_ptr<sdbus::IConnection> system);

}  // namespace pelko::platform
