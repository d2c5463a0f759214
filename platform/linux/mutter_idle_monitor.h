// Idle time on GNOME from the compositor itself (org.gnome.Mutter.IdleMonitor on the session
// bus): under Xwayland the X server hears of input only over X windows, mutter of all of it. It
// does not tell keys from other input: a key's time is taken to be the last input's.
#pragma once

#include <memory>

#include "platform/input_idle.h"
#include "platform/linux/loop_bus.h"

namespace pelko::platform {

class MutterIdleMonitor final : public InputIdle {
public:
    // None when the session bus does not answer or mutter does not serve its idle monitor there.
    static std::unique_ptr<MutterIdleMonitor> make(RunLoop& loop);
    ~MutterIdleMonitor() override;

    double secondsSinceLastEvent() const override;
    double secondsSinceLastKeyDown() const override { return secondsSinceLastEvent(); }

private:
    MutterIdleMonitor(RunLoop& loop, std::unique_ptr<sdbus::IConnection> bus);
    std::unique_ptr<LoopBus> bus_;
    std::unique_ptr<sdbus::IProxy> monitor_;
};

}  // namespace pelko::platform
