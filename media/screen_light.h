// Keeps the display lit while the lock-screen cover shows music: a hold on the desktop's idle
// inhibitor under "Pelko: Lock Screen cover", and with each request a declaration of user
// activity under the same name, which lights a screen the desktop was about to blank.
// isOn is true exactly while the hold lasts. Main thread.
#pragma once

#include "platform/idle_inhibitor.h"

namespace pelko {

class ScreenLight {
public:
    static constexpr const char* reason = "Pelko: Lock Screen cover";

    ScreenLight() = default;
    ~ScreenLight() { set(false); }
    ScreenLight(const ScreenLight&) = delete;
    ScreenLight& operator=(const ScreenLight&) = delete;

    // On: takes the hold once (and tries again on a later call if the desktop refused) and
    // declares activity; never while the displays sleep, when it lets go instead. Off: lets go.
    void set(bool on);
    bool isOn() const { return isOn_; }

private:
    bool isOn_ = false;
    platform::IdleInhibitor::Hold assertion_ = platform::IdleInhibitor::none;
    bool activity_ = false;  // activity declared since the hold was taken
};

}  // namespace pelko
