/*
 * Shares one capture service and implements its memory form, where each recording enters itself in
 * the owner's list while it lives and play walks that list.
 */
#include "platform/audio_capture.h"

#include <algorithm>

#include "platform/service_slot.h"

namespace pelko::platform {

AudioCapture& AudioCapture::shared() {
    static MemoryAudioCapture none;
    // A static initialiser runs once, so later calls leave the fallback's flag alone.
    static bool once = [] {
        none.available = false;  // nothing to record until the program installs its form
        return true;
    }();
    (void)once;
    return ServiceSlot<AudioCapture>::get(none);
}
void AudioCapture::setShared(AudioCapture* capture) {
    ServiceSlot<AudioCapture>::set(capture);
}

struct MemoryAudioCapture::Running final : AudioCapture::Recording {
    Running(MemoryAudioCapture& o, Samples s) : owner(o), samples(std::move(s)) { owner.running_.push_back(this); }
    ~Running() override { std::erase(owner.running_, this); }
    MemoryAudioCapture& owner;
    Samples samples;
};

std::unique_ptr<AudioCapture::Recording> MemoryAudioCapture::record(Samples samples) {
    if (!available) return nullptr;
    ++started_;
    return std::make_unique<Running>(*this, std::move(samples));
}

void MemoryAudioCapture::play(const float* interleaved, size_t frames, Format format) {
    // The copy keeps the loop valid when a callback ends a recording; the lookup below skips those
    // already gone. One started meanwhile hears the next play.
    auto running = running_;  // a recording may end while it hears
    for (Running* r : running)
        if (std::find(running_.begin(), running_.end(), r) != running_.end()) r->samples(interleaved, frames, format);
}

}  // namespace pelko::platform
