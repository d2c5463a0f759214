// The visualiser's five band levels, low to high, 0…1. Owned by the notch view model,
// which starts it while music plays and the display is awake; only the visualiser watches it.
// FIXME: the tap of the default sink's monitor and the analysis come with the media issue.
#pragma once

#include <array>

#include "platform/published.h"

namespace pelko {

class AudioSpectrum : public ObservableObject {
public:
    Published<std::array<float, 5>> levels{this, std::array<float, 5>{}};
    bool wantsActive = false;

    void start() { running_ = true; }
    void stop() {
        running_ = false;
        levels = std::array<float, 5>{};
    }
    bool isRunning() const { return running_; }

private:
    bool running_ = false;
};

}  // namespace pelko
