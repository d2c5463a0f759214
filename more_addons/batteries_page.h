// The device batteries add-on's page: one ring per battery in a grid of up to four columns,
// the machine's own first (when it has one), then the model's devices. It reads the models
// each time it is drawn and refreshes the devices on appearing.
// FIXME: the "MacBook Battery Health" button and the health page join with the battery issue's
// battery details; until then `showsAdvanced` is only cleared here.
#pragma once

#include "monitors/battery_monitor.h"
#include "more_addons/device_batteries.h"
#include "platform/ui/view.h"

namespace pelko {

struct BatteriesPage {
    BatteryMonitor& battery;
    DeviceBatteries& devices;

    ui::View body() const;
    ui::View rings() const;
    static ui::View ring(const DeviceBatteries::Device& device, bool charging);

    static constexpr const char* machineName = "MacBook";
};

}  // namespace pelko
