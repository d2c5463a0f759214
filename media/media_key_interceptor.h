// Takes the volume and brightness keys over from the desktop and tells the notch of the
// search shortcut (Command-Space). Reading every key of the desktop needs a trust that nothing
// grants Linux programs (platform/accessibility.h), so start() installs nothing here: the keys
// stay the desktop's and onSpotlightKey is never called. The search shortcut has no window to
// move on Linux anyway.
// FIXME: the key handling itself (stepping volume and brightness) comes with the media-keys issue.
#pragma once

#include <functional>

#include "monitors/brightness_monitor.h"
#include "monitors/volume_monitor.h"

namespace pelko {

class Settings;

class MediaKeyInterceptor {
public:
    MediaKeyInterceptor(VolumeMonitor& volume, BrightnessMonitor& brightness, Settings& settings)
        : volume_(volume), brightness_(brightness), settings_(settings) {}

    // Without a trust to wait for there is nothing to retry either: no timer runs.
    void start() {}
    bool isInstalled() const { return false; }

    std::function<void()> onSpotlightKey;

private:
    [[maybe_unused]] VolumeMonitor& volume_;
    [[maybe_unused]] BrightnessMonitor& brightness_;
    [[maybe_unused]] Settings& settings_;
};

}  // namespace pelko
