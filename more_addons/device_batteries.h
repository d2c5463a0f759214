// Keyboards, mice, trackpads and headsets and their batteries. Held by the add-on registry.
// FIXME: the BlueZ reading and its 300 s timer come with the reminders-and-batteries issue; until
// then switching keeps only the state.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "monitors/battery_detail.h"
#include "platform/published.h"

namespace pelko {

class DeviceBatteries : public ObservableObject {
public:
    struct Device {
        std::string name;
        int level = 0;  // whole percent
        std::string symbol;
        bool operator==(const Device&) const = default;
    };
    std::function<void(const Device&)> onLow;
    // The batteries page shows the machine's battery health page instead of the rings; only
    // the page reads and writes it.
    Published<bool> showsAdvanced{this, false};
    // What the health page shows in demo pictures.
    std::optional<BatteryDetail> demoDetail;

    // A request for the state it is in changes nothing.
    void setRunning(bool on) { running_ = on; }
    bool isRunning() const { return running_; }

private:
    bool running_ = false;
};

}  // namespace pelko
