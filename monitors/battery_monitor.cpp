#include "monitors/battery_monitor.h"

#include <algorithm>
#include <cmath>

namespace pelko {

BatteryMonitor::BatteryMonitor() : BatteryMonitor(platform::PowerSources::shared()) {}

BatteryMonitor::BatteryMonitor(platform::PowerSources& sources) : sources_(sources) {
    read(true);
    // The subscription ends with the monitor, so it may use it.
    source_ = sources_.notifyChanges([this] { read(false); });
}

void BatteryMonitor::read(bool initial) {
    auto info = sources_.copyInfo();
    if (!info) return;
    // Later internal batteries overwrite the values of earlier ones.
    for (const auto& source : *info) {
        if (source.type != platform::internalBattery) continue;
        hasBattery = true;
        int64_t current = source.currentCapacity.value_or(0);
        int64_t maximum = source.maxCapacity.value_or(100);
        double p = maximum < 1 ? double(current) : std::round(double(current) / double(maximum) * 100);
        // A percentage, also when the source reports more than it holds.
        percent = int(std::clamp(p, 0.0, 100.0));
        isCharging = source.isCharging.value_or(false);
        bool plugged = source.powerSourceState == std::string(platform::acPower);
        if (plugged != isPluggedIn.get()) {
            isPluggedIn = plugged;
            if (!initial) plugChangeCount = plugChangeCount.get() + 1;
        }
    }
}

}  // namespace pelko
