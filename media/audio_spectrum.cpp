/*
 * Publishes five band levels from the recorded sound: start opens a recording that hands its
 * samples to take, take feeds them to the analyzer, and stop drops the recording and publishes
 * zeros. wantsActive holds the wish and recording_ the fact, so a start that got no recording can
 * be tried again later.
 */
#include "media/audio_spectrum.h"

#include "media/spectrum_analyzer.h"
#include "platform/audio_objects.h"

namespace pelko {

AudioSpectrum::AudioSpectrum() : analyzer_(std::make_unique<SpectrumAnalyzer>(5)) {
    // A new default output while wanted: record the new one.
    outputChanges_ = platform::AudioObjects::shared().addListener(
        platform::audioSystemObject, platform::audio::address(platform::audio::defaultOutput), [this] {
            if (!wantsActive) return;
            // start does nothing while a recording exists, so the old one has to go first.
            stop();
            start();
        });
}

AudioSpectrum::~AudioSpectrum() {
    // Both callbacks capture this. Left to the members' own order, analyzer_ would go before
    // recording_, whose callback uses it.
    outputChanges_.cancel();
    recording_.reset();
}

void AudioSpectrum::setActive(bool active) {
    wantsActive = active;
    if (active)
        start();
    else
        stop();
}

void AudioSpectrum::start() {
    if (recording_) return;
    analyzer_->filled = 0;  // the next block starts empty
    recording_ = platform::AudioCapture::shared().record(
        [this](const float* interleaved, size_t frames, const platform::AudioCapture::Format& format) {
            take(interleaved, frames, format);
        });
}

void AudioSpectrum::stop() {
    recording_.reset();
    levels = std::array<float, 5>{};
}

void AudioSpectrum::take(const float* interleaved, size_t frames, const platform::AudioCapture::Format& format) {
    if (frames == 0 || format.channels < 1) return;
    if (format.sampleRate > 0 && analyzer_->sampleRate != float(format.sampleRate)) {
        analyzer_->sampleRate = float(format.sampleRate);
        // Samples gathered at the old rate cannot share a block with the new ones.
        analyzer_->filled = 0;
    }
    // The size is in bytes: 512 stereo frames are 512 × 2 × 4 = 4096.
    const SpectrumAnalyzer::Buffer buffer{interleaved, frames * size_t(format.channels) * sizeof(float),
                                          format.channels};
    if (!analyzer_->add({&buffer, 1})) return;
    const auto& result = analyzer_->smoothed();
    std::array<float, 5> next{};
    for (size_t i = 0; i < next.size() && i < result.size(); ++i) next[i] = result[i];
    // Levels that stay the same (silence, a steady tone) announce nothing: nothing is redrawn.
    if (next != levels.get()) levels = next;
}

}  // namespace pelko
