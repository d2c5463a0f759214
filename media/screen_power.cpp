/*
 * Keeps isAsleep in step with two sources, a repeating question to the display server and the wake
 * notice; both go through take(), which writes only a changed value.
 */
#include "media/screen_power.h"

#include "platform/service_slot.h"

namespace pelko {

ScreenPower& ScreenPower::shared() {
    static ScreenPower awake;
    return platform::ServiceSlot<ScreenPower>::get(awake);
}
void ScreenPower::setShared(ScreenPower* power) {
    platform::ServiceSlot<ScreenPower>::set(power);
}

void ScreenPower::follow(platform::RunLoop& loop, platform::DisplayPower& displays,
                         platform::SystemTimeEvents& events) {
    stop();
    displays_ = &displays;
    check();
    // A server that cannot tell now never will: no timer for it.
    if (displays.displaysAsleep())
        timer_ = loop.repeating(
            checkInterval, [this] { check(); }, 0.5);
    // A wake counts as awake even if the server then gives no answer; where it still reports
    // sleep, the check sets isAsleep back at once.
    wake_ = events.didWake.subscribe([this] {
        take(false);
        check();
    });
}

void ScreenPower::stop() {
    timer_.cancel();
    wake_ = {};
    displays_ = nullptr;
}

void ScreenPower::check() {
    if (!displays_) return;
    if (auto asleep = displays_->displaysAsleep()) take(*asleep);
}

}  // namespace pelko
