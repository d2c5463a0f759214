// The visualiser's five band levels, low to high, 0…1, from what the machine plays. Owned by
// the notch view model, which switches it on while music plays and the display is awake
// (setActive); only the visualiser views watch it. While active it records the default
// output's mix (platform::AudioCapture) and analyses each block on the loop where the
// recording delivers it: an analysis takes about 15 µs, less than waking a thread of its own
// and this loop again for the levels. Nothing is recorded otherwise. A change of the default
// output while active starts the recording again on the new one.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "platform/audio_capture.h"
#include "platform/published.h"

namespace pelko {

class SpectrumAnalyzer;

class AudioSpectrum : public ObservableObject {
public:
    AudioSpectrum();
    ~AudioSpectrum() override;

    // The picture modes and films set their own levels here, with the spectrum switched off.
    Published<std::array<float, 5>> levels{this, std::array<float, 5>{}};
    bool wantsActive = false;  // what setActive was last given

    // True records and analyses (nothing when already running); false stops and publishes zeros.
    void setActive(bool active);
    bool isRunning() const { return recording_ != nullptr; }

private:
    void start();
    void stop();
    void take(const float* interleaved, size_t frames, const platform::AudioCapture::Format& format);

    std::unique_ptr<platform::AudioCapture::Recording> recording_;
    std::unique_ptr<SpectrumAnalyzer> analyzer_;
    Subscription outputChanges_;
};

}  // namespace pelko
