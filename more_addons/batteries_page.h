// The device batteries add-on's page: one ring per battery in a grid of up to four columns,
// the machine's own first (when it has one), then the model's devices. On a machine with a
// battery a button under the grid opens the battery health page in the grid's place until its
// back button or leaving the page. It follows the devices as they change and refreshes them on
// appearing.
#pragma once

#include "monitors/battery_monitor.h"
#include "more_addons/device_batteries.h"
#include "platform/clock.h"
#include "platform/ui/view.h"

namespace pelko {

struct BatteriesPage {
    BatteryMonitor& battery;
    DeviceBatteries& devices;

    // `at`: when the health page's timeline starts.
    ui::View body(Date at) const;
    ui::View rings() const;
    static ui::View ring(const DeviceBatteries::Device& device, bool charging);

    static constexpr const char* machineName = "MacBook";

private:
    ui::View content(Date at) const;
};

}  // namespace pelko
