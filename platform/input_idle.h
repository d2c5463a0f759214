// How long the user has left the input devices alone: seconds since the last input event of
// any kind, and since the last key went down. On X they come from the time of the last XInput 2
// raw event, never from the screensaver's idle counter (a declaration of user activity resets
// that, and the lock-screen cover makes such declarations). Main thread.
#pragma once

#include "platform/run_loop.h"

namespace pelko::platform {

class InputIdle {
public:
    virtual ~InputIdle() = default;
    virtual double secondsSinceLastEvent() const = 0;
    virtual double secondsSinceLastKeyDown() const = 0;

    // The program installs the display server's; the fallback never sees any input.
    static InputIdle& shared();
    static void setShared(InputIdle* idle);
};

// Input times that tests set, on the loop's clock.
class MemoryInputIdle final : public InputIdle {
public:
    explicit MemoryInputIdle(RunLoop& loop) : loop_(loop), lastEvent_(loop.uptime()), lastKey_(loop.uptime()) {}
    double secondsSinceLastEvent() const override { return loop_.uptime() - lastEvent_; }
    double secondsSinceLastKeyDown() const override { return loop_.uptime() - lastKey_; }

    // Some input now: a key press counts as both.
    void event() { lastEvent_ = loop_.uptime(); }
    void keyDown() { lastKey_ = lastEvent_ = loop_.uptime(); }

private:
    RunLoop& loop_;
    double lastEvent_, lastKey_;
};

}  // namespace pelko::platform
