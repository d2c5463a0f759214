// Whether the displays sleep. One shared watch; tests install their own. On a live desktop it
// follows the display server's power state (asked every few seconds: the server sends no
// notice) and the machine's wake from sleep (logind's notice, from logind alone); where the
// server cannot tell, the displays count as awake.
#pragma once

#include <optional>

#include "platform/display_power.h"
#include "platform/published.h"
#include "platform/run_loop.h"
#include "platform/system_time_events.h"

namespace pelko {

class ScreenPower : public ObservableObject {
public:
    Published<bool> isAsleep{this, false};

    static ScreenPower& shared();
    static void setShared(ScreenPower* power);

    // Reads the displays' state now, then follows it until stop() (or the end of this watch).
    void follow(platform::RunLoop& loop, platform::DisplayPower& displays, platform::SystemTimeEvents& events);
    void stop();
    bool follows() const { return displays_ != nullptr; }
    static constexpr double checkInterval = 2;

private:
    void check();
    void take(bool asleep) {
        if (isAsleep.get() != asleep) isAsleep = asleep;
    }

    platform::DisplayPower* displays_ = nullptr;
    platform::Cancellable timer_;
    Subscription wake_;
};

}  // namespace pelko
