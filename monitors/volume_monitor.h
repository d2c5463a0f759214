// The volume and mute of the system's default output, followed through the audio-object
// layer and changed on request (volume keys, the lock-screen slider, the mute key). The notch
// view model owns one and flashes the level whenever changeCount moves; a value may be
// republished without its count moving (a silent refresh).
// For 2.5 s after the default output changes, the new device's own changes are taken silently,
// so a switch of outputs shows no volume display of its own. The device's notice of a value the
// monitor wrote itself (its echo) counts nothing more.
#pragma once

#include "platform/audio_objects.h"
#include "platform/clock.h"
#include "platform/published.h"
#include "platform/run_loop.h"

namespace pelko {

class VolumeMonitor : public ObservableObject {
public:
    // On the program's audio objects and main loop.
    VolumeMonitor();
    VolumeMonitor(platform::AudioObjects& audio, platform::RunLoop& loop);

    Published<float> level{this, 0.0f};
    Published<bool> isMuted{this, false};
    Published<int> changeCount{this, 0};

    // The bound default output; 0 when there is none.
    platform::AudioObjectID device = 0;
    // Device changes before this instant are taken silently.
    Date quietUntil = -1e300;
    // When the program itself last changed volume or mute (keys, slider, mute toggle).
    Date keyChangeAt = -1e300;

    static constexpr platform::AudioPropertyAddress volumeAddress{platform::audio::volume, platform::audio::output, 0};
    static constexpr platform::AudioPropertyAddress muteAddress{platform::audio::mute, platform::audio::output, 0};
    static constexpr double quietAfterSwitch = 2.5;

    // The bound device's volume can be set (the query itself succeeding).
    bool isSettable() const;

    // Sets the volume (a value that is not finite changes nothing); counts no change.
    void set(float to);
    // Moves the volume by one step on a grid of that step's size (from off the grid it snaps first).
    void step(float by);
    void toggleMute();

private:
    void bindDefaultDevice();
    void read(bool notify);
    void setMuted(bool muted);

    platform::AudioObjects& audio_;
    platform::RunLoop& loop_;
    Subscription defaultListener_, volumeListener_, muteListener_;
};

}  // namespace pelko
