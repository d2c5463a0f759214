// Whether the displays are powered down, as the display server's energy saving tells it. The
// display server sends no notice of a change here, so the screen-power watch asks now and then.
#pragma once

#include <optional>

namespace pelko::platform {

class DisplayPower {
public:
    virtual ~DisplayPower() = default;
    // True while the displays sleep; none when the display server cannot tell.
    virtual std::optional<bool> displaysAsleep() = 0;
};

// Displays that tests put to sleep and wake.
class MemoryDisplayPower final : public DisplayPower {
public:
    std::optional<bool> displaysAsleep() override { return asleep; }
    std::optional<bool> asleep = false;
};

}  // namespace pelko::platform
