// Turns what the machine plays into the visualiser's band levels: mixes each buffer to mono,
// collects 1024 samples, windows them, takes a real FFT and sums five bands (50 Hz to 10 kHz)
// into levels between 0 and 1 with a tilt towards the highs, a slowly falling peak, a gate and
// attack and release smoothing. One analysis per 1024 new samples, no overlap.
// Runs on one thread at a time (where the recording delivers); it holds no lock.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <span>
#include <utility>
#include <vector>

struct kiss_fftr_state;

namespace pelko {

class SpectrumAnalyzer {
public:
    static constexpr int size = 1024;
    static constexpr int maxBands = 5;
    static constexpr std::array<float, maxBands + 1> edges{50, 160, 450, 1200, 3200, 10000};  // Hz

    // One buffer of 32-bit float samples, `channels` of them interleaved per frame.
    struct Buffer {
        const float* data = nullptr;
        size_t byteSize = 0;
        int channels = 1;
    };

    explicit SpectrumAnalyzer(int bandCount = maxBands);
    ~SpectrumAnalyzer();
    SpectrumAnalyzer(const SpectrumAnalyzer&) = delete;
    SpectrumAnalyzer& operator=(const SpectrumAnalyzer&) = delete;

    float sampleRate = 48000;
    int filled = 0;  // samples collected towards the next analysis

    // The new levels when an analysis completed in these buffers (the last one), else none.
    std::optional<std::vector<float>> process(std::span<const Buffer> buffers);
    // The same without a copy: true when an analysis completed, smoothed() then holding its levels.
    bool add(std::span<const Buffer> buffers);

    int bandCount() const { return bandCount_; }
    float peakDB() const { return peakDB_; }
    const std::vector<float>& smoothed() const { return smoothed_; }
    // The window the levels are measured with: a Hann window of unit power (mean square 1);
    // each bin of the forward transform then counts at twice its magnitude.
    const std::array<float, size>& window() const { return window_; }
    // The first and last bin that band j averages at the current sample rate.
    std::pair<int, int> bins(int band) const;
    // The band levels in dB (tilt included) of 1024 samples, windowed here.
    std::vector<float> bandDecibels(std::span<const float, size> samples);

private:
    // The new smoothed levels of the collected samples.
    const std::vector<float>& analyze();
    // Mixes one buffer's frames into the block; true when an analysis completed.
    bool addInterleaved(const float* data, size_t frames, size_t channels);
    void bandDecibels(std::span<const float, size> samples, std::array<float, maxBands>& db);

    int bandCount_;
    std::array<float, size> window_;
    std::array<float, size> samples_{};
    std::array<float, size> windowed_{};
    std::vector<float> spectrum_;  // re, im of bins 0…size/2, as the transform writes them
    kiss_fftr_state* setup_ = nullptr;
    std::vector<float> smoothed_;
    float peakDB_ = -30;
};

}  // namespace pelko
