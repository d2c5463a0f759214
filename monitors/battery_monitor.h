// The machine's own battery: charge, charging, external power. The notch view model owns one,
// flashes the charger when plugChangeCount moves, and feeds the values to the battery alerts,
// drain tracking and tips. Read once at start and again on each notice of the power sources.
#pragma once

#include "platform/power_sources.h"
#include "platform/published.h"

namespace pelko {

class BatteryMonitor : public ObservableObject {
public:
    // On the program's power sources.
    BatteryMonitor();
    explicit BatteryMonitor(platform::PowerSources& sources);

    Published<int> percent{this, 100};  // 0 to 100
    Published<bool> isCharging{this, false};
    Published<bool> isPluggedIn{this, false};
    // An internal battery was seen; never goes back to false.
    Published<bool> hasBattery{this, false};
    // Counts readings that found the power source changed (not the first reading).
    Published<int> plugChangeCount{this, 0};

private:
    void read(bool initial);

    platform::PowerSources& sources_;
    Subscription source_;
};

}  // namespace pelko
