// The displays' power on X, from the DPMS extension: asleep while energy saving is on and the
// power level is anything but "on" (standby, suspend, off). Without the extension (Xvfb, some
// servers) it cannot tell.
#pragma once

#include <cstdint>

#include "platform/display_power.h"
#include "platform/x11/x11_connection.h"

namespace pelko::platform {

class X11DisplayPower final : public DisplayPower {
public:
    explicit X11DisplayPower(X11Connection& connection);
    std::optional<bool> displaysAsleep() override;
    bool hasDPMS() const { return present_; }

    // The rule on DPMS's answer: its state (enabled) and power level (0 is on).
    static bool asleep(bool enabled, uint16_t powerLevel) { return enabled && powerLevel != 0; }

private:
    X11Connection& connection_;
    bool present_ = false;
};

}  // namespace pelko::platform
