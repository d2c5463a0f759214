// The default output's volume and mute. Owned by the notch view model, which flashes the
// level on every change it counts.
// FIXME: the PulseAudio form comes with the monitors issue; until then the owner sets the values.
#pragma once

#include "platform/clock.h"
#include "platform/published.h"

namespace pelko {

class VolumeMonitor : public ObservableObject {
public:
    Published<float> level{this, 0.5f};
    Published<bool> isMuted{this, false};
    Published<int> changeCount{this, 0};
    // When the program itself last changed the volume (keys, slider, mute toggle).
    Date keyChangeAt = -1e300;
};

}  // namespace pelko
