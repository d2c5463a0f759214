// The built-in display's brightness, followed and set through the display-brightness service
// (the panel's backlight on Linux). The notch view model owns one and flashes the level
// whenever changeCount moves: on the monitor's own steps and settings, and on changes of more
// than 0.012 read from the display. Changes are heard through the service's notifications
// where it has them, else by reading every 0.1 s (the backlight's only way).
// The picture and film modes set isDemo, stop the timer and write level themselves.
#pragma once

#include <functional>
#include <optional>

#include "platform/clock.h"
#include "platform/display_brightness.h"
#include "platform/published.h"
#include "platform/run_loop.h"

namespace pelko {

class BrightnessMonitor : public ObservableObject {
public:
    // On the program's brightness service and main loop.
    BrightnessMonitor();
    BrightnessMonitor(platform::DisplayBrightness& service, platform::RunLoop& loop);
    ~BrightnessMonitor() override;

    Published<float> level{this, 0.0f};
    Published<int> changeCount{this, 0};

    // The service's functions, bound at start when it has them.
    std::function<int32_t(uint32_t display, float& value)> getBrightness;
    std::function<void(uint32_t display, float value)> setBrightness;
    std::function<int32_t(uint32_t display, std::function<void()> callback)> registerForChanges;

    platform::Cancellable timer;  // the 0.1 s poll, while there are no notifications
    bool isDemo = false;
    std::optional<float> last;  // the last value read or written
    Date lastRead = -1e300;
    bool pendingRead = false;

    std::optional<uint32_t> builtInDisplay() const { return service_.builtInDisplay(); }
    // The brightness can be set at all: a setter and a built-in display.
    bool isAvailable() const { return setBrightness && builtInDisplay(); }

    void set(float to);
    void step(float by);

    static constexpr double pollInterval = 0.1;

private:
    void read();
    void listen();
    void changed();
    void apply(float value);

    platform::DisplayBrightness& service_;
    platform::RunLoop& loop_;
    platform::Cancellable pending_;
    Subscription screens_;
};

}  // namespace pelko
