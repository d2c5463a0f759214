// The sound of notch alerts: one chime (with a haptic tap when haptics are on), or a ring
// that repeats "Glass" every 1.6 s for a minute. The notch view model owns one.
#pragma once

#include <functional>
#include <string>

#include "platform/run_loop.h"

namespace pelko {

class AlertSound {
public:
    // hapticsOn is asked at every chime (the settings' haptics switch).
    AlertSound(platform::RunLoop& loop, std::function<bool()> hapticsOn);

    void ring();
    void play(const std::string& name);
    // Stops a ring in progress; nothing when idle.
    void stop();
    bool isRinging() const { return timer_.isActive(); }
    Date stopAt() const { return stopAt_; }

private:
    platform::RunLoop& loop_;
    std::function<bool()> hapticsOn_;
    platform::Cancellable timer_;
    Date stopAt_ = -1e300;  // the distant past
};

}  // namespace pelko
