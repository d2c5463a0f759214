// Keyboards, mice, trackpads and headsets and their batteries. Held by the add-on registry.
// FIXME: the BlueZ reading comes with the more-add-ons issue.
#pragma once

#include <functional>
#include <string>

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
};

}  // namespace pelko
