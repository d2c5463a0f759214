#include "media/screen_light.h"

#include "media/screen_power.h"

namespace pelko {

void ScreenLight::set(bool on) {
    auto& inhibitor = platform::IdleInhibitor::shared();
    if (on && !ScreenPower::shared().isAsleep.get()) {
        if (!isOn_) {
            assertion_ = inhibitor.inhibit(reason);
            isOn_ = assertion_ != platform::IdleInhibitor::none;
        }
        activity_ = inhibitor.declareUserActivity() || activity_;
        return;
    }
    if (!isOn_) return;
    inhibitor.release(assertion_);
    // The desktop keeps no handle for a declaration of activity: it ends by itself.
    assertion_ = platform::IdleInhibitor::none;
    activity_ = false;
    isOn_ = false;
}

}  // namespace pelko
