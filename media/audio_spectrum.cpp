#include "media/audio_spectrum.h"

#include <vector>

#include "media/spectrum_analyzer.h"
#include "platform/audio_objects.h"

namespace pelko {

AudioSpectrum::AudioSpectrum(platform::RunLoop& loop) : loop_(loop), analyzer_(std::make_shared<SpectrumAnalyzer>(5)) {
    // A new default output while wanted: record the new one.
    outputChanges_ = platform::AudioObjects::shared().addListener(
        platform::audioSystemObject, platform::audio::address(platform::audio::defaultOutput), [this] {
            if (!wantsActive) return;
            stop();
            start();
        });
}

AudioSpectrum::~AudioSpectrum() {
    life_.reset();
    outputChanges_.cancel();
    recording_.reset();
    queue_.reset();  // finishes the analyses on their way; their levels find the spectrum gone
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
    if (!queue_) queue_ = std::make_unique<platform::SerialQueue>("pelko.spectrum");
    ++generation_;
    // The next block starts empty; the queue sees this before any sample of the new recording.
    queue_->async([this, analyzer = analyzer_] {
        analyzer->filled = 0;
        published_ = {};  // what stop() left
    });
    recording_ = platform::AudioCapture::shared().record(
        [this](const float* interleaved, size_t frames, const platform::AudioCapture::Format& format) {
            take(interleaved, frames, format);
        });
}

void AudioSpectrum::stop() {
    recording_.reset();
    ++generation_;
    levels = std::array<float, 5>{};
}

void AudioSpectrum::take(const float* interleaved, size_t frames, const platform::AudioCapture::Format& format) {
    if (frames == 0 || format.channels < 1) return;
    std::vector<float> samples(interleaved, interleaved + frames * size_t(format.channels));
    std::weak_ptr<int> alive = life_;
    queue_->async([this, alive, analyzer = analyzer_, samples = std::move(samples), format, generation = generation_] {
        if (format.sampleRate > 0 && analyzer->sampleRate != float(format.sampleRate)) {
            analyzer->sampleRate = float(format.sampleRate);
            analyzer->filled = 0;
        }
        const SpectrumAnalyzer::Buffer buffer{samples.data(), samples.size() * sizeof(float), format.channels};
        auto result = analyzer->process({&buffer, 1});
        if (!result) return;
        std::array<float, 5> next{};
        for (size_t i = 0; i < next.size() && i < result->size(); ++i) next[i] = (*result)[i];
        // Levels that stay the same (silence, a steady tone) wake nothing and redraw nothing.
        if (next == published_) return;
        published_ = next;
        loop_.post([this, alive, next, generation] {
            if (!alive.expired() && generation == generation_ && next != levels.get()) levels = next;
        });
    });
}

void AudioSpectrum::waitForAnalysis() {
    if (queue_) queue_->waitUntilIdle();
}

}  // namespace pelko
