// The visualiser's five band levels, low to high, 0…1, from what the machine plays. Owned by
// the notch view model, which switches it on while music plays and the display is awake
// (setActive); only the visualiser views watch it. While active it records the default
// output's mix (platform::AudioCapture) and analyses it on its own queue ("pelko.spectrum");
// nothing is recorded otherwise. A change of the default output while active starts the
// recording again on the new one.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "platform/audio_capture.h"
#include "platform/published.h"
#include "platform/run_loop.h"
#include "platform/serial_queue.h"

namespace pelko {

class SpectrumAnalyzer;

class AudioSpectrum : public ObservableObject {
public:
    explicit AudioSpectrum(platform::RunLoop& loop = platform::RunLoop::main());
    ~AudioSpectrum() override;

    // Settable by demo code (with the spectrum switched off).
    Published<std::array<float, 5>> levels{this, std::array<float, 5>{}};
    bool wantsActive = false;  // the owner's last wish

    // True records and analyses (nothing when already running); false stops and publishes zeros.
    void setActive(bool active);
    bool isRunning() const { return recording_ != nullptr; }

    // Waits for the analyses queued so far (tests).
    void waitForAnalysis();

private:
    void start();
    void stop();
    void take(const float* interleaved, size_t frames, const platform::AudioCapture::Format& format);

    platform::RunLoop& loop_;
    std::unique_ptr<platform::AudioCapture::Recording> recording_;
    std::unique_ptr<platform::SerialQueue> queue_;  // made on the first start
    std::shared_ptr<SpectrumAnalyzer> analyzer_;    // used only on the queue
    std::array<float, 5> published_{};              // the last levels sent to the loop; on the queue only
    uint64_t generation_ = 0;                       // levels of an older recording, still on their way, are dropped
    Subscription outputChanges_;
    std::shared_ptr<int> life_ = std::make_shared<int>(0);
};

}  // namespace pelko
