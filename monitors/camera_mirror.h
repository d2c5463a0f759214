// The camera mirror's capture. Stopping waits 5 s, so a quick return keeps the camera warm.
// FIXME: the Video4Linux capture comes with the monitors issue; this keeps the run state.
#pragma once

#include <optional>

#include "platform/published.h"
#include "platform/run_loop.h"

namespace pelko {

class CameraMirror : public ObservableObject {
public:
    explicit CameraMirror(platform::RunLoop& loop) : loop_(loop) {}

    Published<bool> isRunning{this, false};

    void setRunning(bool on) {
        if (asked_ == on) return;
        asked_ = on;
        if (on) {
            stop_.cancel();
            if (!isRunning.get()) isRunning = true;
        } else {
            // Only a running camera announces its stop: a stop that changes nothing redraws nothing.
            stop_ = loop_.schedule(5, [this] {
                if (isRunning.get()) isRunning = false;
            });
        }
    }

private:
    platform::RunLoop& loop_;
    std::optional<bool> asked_;
    platform::Cancellable stop_;
};

}  // namespace pelko
