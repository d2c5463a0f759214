// The built-in display's brightness. Owned by the notch view model.
// FIXME: /sys/class/backlight comes with the monitors issue.
#pragma once

#include <algorithm>

#include "platform/published.h"

namespace pelko {

class BrightnessMonitor : public ObservableObject {
public:
    Published<float> level{this, 0.5f};
    Published<int> changeCount{this, 0};
    // The brightness can be set at all (a built-in display whose backlight is reachable).
    bool isAvailable = false;

    void set(float to) {
        if (!isAvailable) return;
        level = std::clamp(to, 0.0f, 1.0f);
        changeCount = changeCount.get() + 1;
    }
};

}  // namespace pelko
