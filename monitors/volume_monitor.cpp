/*
 * Keeps the published level and mute in step with the default output, in both directions. Notices
 * from the device go through read, which counts one only if it differs from what is published and
 * the quiet time is over. The program's own writes publish their value at once, so the echo later
 * compares equal; step and toggleMute count for themselves. A change of the default output rebinds
 * everything.
 */
#include "monitors/volume_monitor.h"

#include <algorithm>
#include <cmath>

namespace pelko {

using namespace platform;

VolumeMonitor::VolumeMonitor() : VolumeMonitor(AudioObjects::shared(), RunLoop::main()) {}

VolumeMonitor::VolumeMonitor(AudioObjects& audio, RunLoop& loop) : audio_(audio), loop_(loop) {
    // The listener ends with the monitor, so it may use it.
    defaultListener_ =
        audio_.addListener(audioSystemObject, audio::address(audio::defaultOutput), [this] { bindDefaultDevice(); });
    bindDefaultDevice();
}

bool VolumeMonitor::isSettable() const {
    bool settable = false;
    return audio_.isSettable(device, volumeAddress, settable) == audioStatus::ok && settable;
}

void VolumeMonitor::bindDefaultDevice() {
    // The old device's listeners go first, so that only the new one is heard from here on.
    volumeListener_.cancel();
    muteListener_.cancel();
    device = audio_.getUInt32(audioSystemObject, audio::address(audio::defaultOutput)).value_or(0);
    read(false);
    quietUntil = loop_.now() + quietAfterSwitch;
    // Judged when the notice arrives. One at exactly quietUntil is still silent.
    auto listener = [this] { read(loop_.now() > quietUntil); };
    if (audio_.hasProperty(device, volumeAddress))
        volumeListener_ = audio_.addListener(device, volumeAddress, listener);
    if (audio_.hasProperty(device, muteAddress)) muteListener_ = audio_.addListener(device, muteAddress, listener);
}

void VolumeMonitor::read(bool notify) {
    float volume = 0;
    uint32_t mute = 0;
    if (audio_.hasProperty(device, volumeAddress)) volume = audio_.getFloat(device, volumeAddress).value_or(0);
    if (audio_.hasProperty(device, muteAddress)) mute = audio_.getUInt32(device, muteAddress).value_or(0);
    // A notice that brings what is shown already is the echo of the program's own write, which
    // counted (or, for set(to:), chose not to) when it was made.
    bool moved = volume != level.get() || (mute != 0) != isMuted.get();
    level = volume;
    isMuted = mute != 0;
    if (notify && moved) changeCount = changeCount.get() + 1;
}

void VolumeMonitor::set(float to) {
    if (!std::isfinite(to)) return;
    float v = std::max(std::min(to, 1.0f), 0.0f);
    keyChangeAt = loop_.now();
    // Setting zero leaves a muted output muted.
    if (isMuted.get() && v > 0) {
        audio_.set(device, muteAddress, uint32_t(0));
        isMuted = false;
    }
    audio_.set(device, volumeAddress, v);
    level = v;
}

void VolumeMonitor::step(float by) {
    keyChangeAt = loop_.now();
    float size = std::abs(by);
    // From 0.30 by 1/16: 4.8 rounds to 5, and 5/16 + 1/16 = 0.375. The step's size is the divisor,
    // so it must not be zero.
    float n = std::round(level.get() / size);  // halves away from zero
    float v = std::max(std::min(n * size + by, 1.0f), 0.0f);
    if (isMuted.get() && by > 0) {
        audio_.set(device, muteAddress, uint32_t(0));
        isMuted = false;
    }
    audio_.set(device, volumeAddress, v);
    // Published without looking at the result of the write.
    level = v;
    changeCount = changeCount.get() + 1;
}

void VolumeMonitor::toggleMute() {
    keyChangeAt = loop_.now();
    setMuted(!isMuted.get());
    changeCount = changeCount.get() + 1;
}

void VolumeMonitor::setMuted(bool muted) {
    audio_.set(device, muteAddress, uint32_t(muted ? 1 : 0));
    isMuted = muted;
}

}  // namespace pelko
