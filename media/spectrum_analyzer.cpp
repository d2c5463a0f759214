#include "media/spectrum_analyzer.h"

#include <kissfft/kiss_fftr.h>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace pelko {

namespace {

// The band levels' scale: 20·log10 of a bin's magnitude against a full-scale reference of
// 512 (size / 2), with a floor far below the gate.
constexpr float reference = float(SpectrumAnalyzer::size / 2) * float(SpectrumAnalyzer::size / 2);
constexpr float tiltPerBand = 4.5f;
constexpr float silence = -120;
constexpr float gate = -78;
constexpr float range = 42;
constexpr float peakFall = 0.15f;
constexpr float attack = 0.65f, release = 0.22f;

}  // namespace

SpectrumAnalyzer::SpectrumAnalyzer(int bandCount)
    : bandCount_(std::clamp(bandCount, 1, maxBands)), spectrum_(2 * (size / 2 + 1)), smoothed_(bandCount_, 0.0f) {
    // Hann scaled to unit power: sqrt(2/3)·(1 − cos(2πn/N)), whose mean square is 1.
    const double scale = std::sqrt(2.0 / 3.0);
    for (int n = 0; n < size; ++n) window_[n] = float(scale * (1 - std::cos(2 * std::numbers::pi * n / size)));
    setup_ = kiss_fftr_alloc(size, 0, nullptr, nullptr);
}

SpectrumAnalyzer::~SpectrumAnalyzer() {
    kiss_fftr_free(setup_);
}

std::optional<std::vector<float>> SpectrumAnalyzer::process(std::span<const Buffer> buffers) {
    if (!add(buffers)) return std::nullopt;
    return smoothed_;
}

namespace {

// A sample that is no number (any program may play one into the mix) is silence: it would
// stay in the smoothed levels for good.
inline double heard(float sample) {
    return std::isfinite(sample) ? double(sample) : 0.0;
}

// Beyond full scale the sound is clipped, as the speakers would clip it; the transform then
// never overflows.
inline float clipped(double mean) {
    return float(std::clamp(mean, -1.0, 1.0));
}

}  // namespace

bool SpectrumAnalyzer::add(std::span<const Buffer> buffers) {
    if (buffers.empty() || !buffers[0].data) return false;
    const size_t channels = size_t(std::max(buffers[0].channels, 1));
    const size_t values = buffers[0].byteSize / 4;
    if (values < channels) return false;
    const size_t frames = values / channels;
    // The sound server's usual form: one buffer, its channels interleaved.
    if (buffers.size() == 1) return addInterleaved(buffers[0].data, frames, channels);
    bool analyzed = false;
    for (size_t frame = 0; frame < frames; ++frame) {
        double sum = 0;
        int count = 0;
        for (const Buffer& b : buffers) {
            if (!b.data) continue;
            const size_t c = size_t(std::max(b.channels, 1));
            const size_t start = frame * c, end = std::min(start + c, b.byteSize / 4);
            for (size_t i = start; i < end; ++i, ++count) sum += heard(b.data[i]);
        }
        samples_[size_t(filled)] = count > 0 ? clipped(sum / count) : 0.0f;
        if (++filled == size) {
            analyze();
            analyzed = true;
            filled = 0;
        }
    }
    return analyzed;
}

// One interleaved buffer mixed as the general loop above mixes it, to the bit (each frame's
// average over its channels), a run at a time up to the end of the block.
bool SpectrumAnalyzer::addInterleaved(const float* data, size_t frames, size_t channels) {
    bool analyzed = false;
    while (frames > 0) {
        const size_t n = std::min(frames, size_t(size - filled));
        float* out = samples_.data() + filled;
        if (channels == 2) {
            for (size_t i = 0; i < n; ++i) out[i] = clipped((0.0 + heard(data[2 * i]) + heard(data[2 * i + 1])) / 2);
        } else {
            for (size_t i = 0; i < n; ++i) {
                double sum = 0;
                for (size_t c = 0; c < channels; ++c) sum += heard(data[i * channels + c]);
                out[i] = clipped(sum / double(channels));
            }
        }
        data += n * channels;
        frames -= n;
        filled += int(n);
        if (filled == size) {
            analyze();
            analyzed = true;
            filled = 0;
        }
    }
    return analyzed;
}

std::pair<int, int> SpectrumAnalyzer::bins(int band) const {
    int low = int(edges[band] * size / sampleRate);
    int high = int(edges[band + 1] * size / sampleRate);
    low = std::max(low, 1);
    high = std::min(std::max(high, low), size / 2 - 1);
    return {low, high};
}

std::vector<float> SpectrumAnalyzer::bandDecibels(std::span<const float, size> samples) {
    std::array<float, maxBands> db;
    bandDecibels(samples, db);
    return {db.begin(), db.begin() + bandCount_};
}

void SpectrumAnalyzer::bandDecibels(std::span<const float, size> samples, std::array<float, maxBands>& db) {
    for (int n = 0; n < size; ++n) windowed_[n] = samples[n] * window_[n];
    auto* out = reinterpret_cast<kiss_fft_cpx*>(spectrum_.data());
    kiss_fftr(setup_, windowed_.data(), out);
    db.fill(silence);
    for (int j = 0; j < bandCount_; ++j) {
        auto [low, high] = bins(j);
        if (low > high) continue;  // a band above what this rate carries keeps the floor
        double power = 0;
        for (int k = low; k <= high; ++k) {
            // Each bin at twice its magnitude (6 dB up): `gate` and `range` are in those decibels.
            const double re = 2.0 * out[k].r, im = 2.0 * out[k].i;
            power += re * re + im * im;
        }
        const double mean = power / (high - low + 1);
        db[j] = float(10 * std::log10(mean / reference + 1e-12) + tiltPerBand * j);
    }
}

const std::vector<float>& SpectrumAnalyzer::analyze() {
    std::array<float, maxBands> db;
    bandDecibels(samples_, db);
    const float peak = *std::max_element(db.begin(), db.begin() + bandCount_);
    peakDB_ = std::max(peakDB_ - peakFall, peak);
    const float floor = peakDB_ - range;
    for (int j = 0; j < bandCount_; ++j) {
        const float target = db[j] < gate ? 0 : std::clamp((db[j] - floor) / range, 0.0f, 1.0f);
        const float rate = target > smoothed_[j] ? attack : release;
        smoothed_[j] += (target - smoothed_[j]) * rate;
    }
    return smoothed_;
}

}  // namespace pelko
