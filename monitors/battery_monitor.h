// The Mac's battery: charge, charging, external power. Owned by the notch view model.
// FIXME: readings from /sys/class/power_supply come with the monitors issue; until then the owner sets them.
#pragma once

#include "platform/published.h"

namespace pelko {

class BatteryMonitor : public ObservableObject {
public:
    Published<int> percent{this, 100};
    Published<bool> isCharging{this, false};
    Published<bool> isPluggedIn{this, false};
    Published<bool> hasBattery{this, false};
    // Counts readings that found the power source changed (not the first reading).
    Published<int> plugChangeCount{this, 0};
};

}  // namespace pelko
