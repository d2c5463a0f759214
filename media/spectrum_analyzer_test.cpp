#include "media/spectrum_analyzer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

using namespace pelko;
using Buffer = SpectrumAnalyzer::Buffer;

namespace {

// A full-scale sine of the frequency, `frames` frames of `channels` equal channels.
std::vector<float> sine(double hz, int frames, int channels = 1, double rate = 48000, double amplitude = 1) {
    std::vector<float> out;
    for (int n = 0; n < frames; ++n)
        for (int c = 0; c < channels; ++c)
            out.push_back(float(amplitude * std::sin(2 * std::numbers::pi * hz * n / rate)));
    return out;
}

std::optional<std::vector<float>> feed(SpectrumAnalyzer& a, const std::vector<float>& samples, int channels = 1) {
    Buffer b{samples.data(), samples.size() * sizeof(float), channels};
    return a.process({&b, 1});
}

// The two conventions the gate was set for: a Hann window of unit power, and a transform at
// twice the textbook scale. A full-scale sine on bin 16 (750 Hz) puts its power in bins 15–17,
// which together carry 1024² (twice 512·sqrt(2/3) at the centre, half that beside it); band 2
// averages it over its 17 bins: 10·log10(4/17) + 2 × 4.5 = 2.72 dB. With a textbook transform
// and a plain 0.5·(1 − cos) window it would read about 10 dB lower.
TEST(SpectrumAnalyzerTest, UnitPowerWindowAndTwiceTheTextbookTransform) {
    SpectrumAnalyzer a;
    double meanSquare = 0;
    for (float w : a.window()) meanSquare += double(w) * w;
    EXPECT_NEAR(meanSquare / SpectrumAnalyzer::size, 1.0, 1e-6);
    EXPECT_FLOAT_EQ(a.window()[0], 0);
    EXPECT_NEAR(a.window()[512], 2 * std::sqrt(2.0 / 3.0), 1e-6);

    auto samples = sine(750, SpectrumAnalyzer::size);
    auto db = a.bandDecibels(std::span<const float, SpectrumAnalyzer::size>(samples.data(), SpectrumAnalyzer::size));
    EXPECT_NEAR(db[2], 10 * std::log10(4.0 / 17) + 9, 0.01);
}

TEST(SpectrumAnalyzerTest, SilenceSitsOnTheTiltedFloorBelowTheGate) {
    SpectrumAnalyzer a;
    std::vector<float> zeros(SpectrumAnalyzer::size, 0.0f);
    auto db = a.bandDecibels(std::span<const float, SpectrumAnalyzer::size>(zeros.data(), SpectrumAnalyzer::size));
    for (int j = 0; j < 5; ++j) EXPECT_NEAR(db[size_t(j)], -120 + 4.5 * j, 1e-3) << j;
}

// A full-scale sine in each band lifts that band to the top and leaves it the loudest.
struct BandCase {
    int band;
    double hz;
};
class FullScaleSine : public testing::TestWithParam<BandCase> {};
TEST_P(FullScaleSine, LiftsItsOwnBandFirst) {
    SpectrumAnalyzer a;
    auto levels = feed(a, sine(GetParam().hz, SpectrumAnalyzer::size));
    ASSERT_TRUE(levels);
    // Its own band is the peak, so its target is 1 and the attack takes it 65 % of the way.
    EXPECT_NEAR((*levels)[size_t(GetParam().band)], 0.65, 1e-5);
    for (int j = 0; j < 5; ++j) {
        if (j == GetParam().band) continue;
        EXPECT_LT((*levels)[size_t(j)], (*levels)[size_t(GetParam().band)]) << j;
    }
    EXPECT_GT(a.peakDB(), -78);
}
INSTANTIATE_TEST_SUITE_P(Bands, FullScaleSine,
                         testing::Values(BandCase{0, 93.75}, BandCase{1, 281.25}, BandCase{2, 750}, BandCase{3, 2250},
                                         BandCase{4, 6000}));

TEST(SpectrumAnalyzerTest, SilenceReleasesEachLevelByTwentyTwoPercentAndThePeakFallsSlowly) {
    SpectrumAnalyzer a;
    auto loud = feed(a, sine(750, SpectrumAnalyzer::size));
    ASSERT_TRUE(loud);
    const float peak = a.peakDB();
    std::vector<float> zeros(SpectrumAnalyzer::size, 0.0f);
    float level = (*loud)[2];
    for (int i = 1; i <= 3; ++i) {
        auto quiet = feed(a, zeros);
        ASSERT_TRUE(quiet);
        level *= 0.78f;
        EXPECT_NEAR((*quiet)[2], level, 1e-5);
        EXPECT_NEAR(a.peakDB(), peak - 0.15f * i, 1e-4);
    }
}

TEST(SpectrumAnalyzerTest, BlocksFillAcrossBuffersAndOnlyACompletedOneAnswers) {
    SpectrumAnalyzer a;
    // Stereo, 512 frames a buffer: the first fills half a block, the second completes it.
    auto stereo = sine(750, 512, 2);
    EXPECT_FALSE(feed(a, stereo, 2));
    EXPECT_EQ(a.filled, 512);
    EXPECT_TRUE(feed(a, stereo, 2));
    EXPECT_EQ(a.filled, 0);

    // Two mono buffers (non-interleaved stereo): each sample is the mean of both.
    SpectrumAnalyzer b;
    std::vector<float> left(1024, 0.5f), right(1024, -0.5f);
    Buffer both[] = {{left.data(), left.size() * 4, 1}, {right.data(), right.size() * 4, 1}};
    auto levels = b.process(both);
    ASSERT_TRUE(levels);  // the mean is silence
    for (float l : *levels) EXPECT_EQ(l, 0);

    // Nothing to read: no buffers, no data, fewer samples than channels.
    SpectrumAnalyzer c;
    EXPECT_FALSE(c.process({}));
    Buffer empty{nullptr, 4096, 2};
    EXPECT_FALSE(c.process({&empty, 1}));
    float one = 1;
    Buffer short_{&one, 4, 2};
    EXPECT_FALSE(c.process({&short_, 1}));
    EXPECT_EQ(c.filled, 0);
}

// A fixed stereo tune (three tones that change every 256 frames, a little noise, a sample that
// is no number now and then), fed as the sound server hands it over, in uneven pieces: the
// levels of each block, exactly as they were measured once, and the same when each channel
// comes in a buffer of its own.
TEST(SpectrumAnalyzerTest, AFixedTuneGivesTheLevelsItAlwaysGave) {
    constexpr int blocks = 4, frames = blocks * SpectrumAnalyzer::size;
    std::vector<float> stereo, left, right;
    uint32_t seed = 7;
    auto random = [&] {
        seed = seed * 1664525u + 1013904223u;
        return double(seed >> 8) / double(1u << 24);
    };
    double hz[3] = {}, loud[3] = {};
    for (int n = 0; n < frames; ++n) {
        if (n % 256 == 0)
            for (int k = 0; k < 3; ++k) hz[k] = 60 * std::pow(100.0, random()), loud[k] = 0.05 + 0.3 * random();
        double l = 0;
        for (int k = 0; k < 3; ++k) l += loud[k] * std::sin(2 * std::numbers::pi * hz[k] * n / 48000);
        const double r = 0.7 * l + 0.05 * (2 * random() - 1);
        left.push_back(n % 1000 == 999 ? NAN : float(l));
        right.push_back(float(r));
        stereo.push_back(left.back());
        stereo.push_back(right.back());
    }
    SpectrumAnalyzer pieces, channels;
    std::vector<std::vector<float>> byPieces, byChannels;
    const size_t sizes[] = {110, 128, 794};
    for (size_t at = 0, i = 0; at < size_t(frames); ++i) {
        const size_t n = std::min(sizes[i % 3], size_t(frames) - at);
        Buffer b{stereo.data() + 2 * at, n * 2 * sizeof(float), 2};
        if (auto levels = pieces.process({&b, 1})) byPieces.push_back(*levels);
        Buffer apart[] = {{left.data() + at, n * sizeof(float), 1}, {right.data() + at, n * sizeof(float), 1}};
        if (auto levels = channels.process(apart)) byChannels.push_back(*levels);
        at += n;
    }
    const std::vector<std::vector<float>> measured{
        {0x1.43c372p-2, 0x1.c9c29ep-2, 0x1.3d11a6p-1, 0x1.1b1608p-1, 0x1.4cccccp-1},
        {0x1.5188c8p-1, 0x1.78214p-1, 0x1.94dff8p-1, 0x1.afe15p-1, 0x1.416284p-1},
        {0x1.7bd426p-1, 0x1.bde924p-1, 0x1.c4202cp-1, 0x1.cd4098p-1, 0x1.566e94p-1},
        {0x1.8c3e4ep-1, 0x1.e8de66p-1, 0x1.c5d794p-1, 0x1.e11d14p-1, 0x1.952fd8p-1},
    };
    EXPECT_EQ(byPieces, measured);
    EXPECT_EQ(byChannels, measured);
}

// Samples that are no numbers are silence, and those beyond full scale are clipped.
TEST(SpectrumAnalyzerTest, SamplesThatAreNoNumbersOrTooLoudKeepTheLevelsInRange) {
    SpectrumAnalyzer a;
    auto samples = sine(750, SpectrumAnalyzer::size);
    for (size_t i = 0; i < samples.size(); i += 7) samples[i] = i % 3 == 0 ? NAN : i % 3 == 1 ? INFINITY : 3e38f;
    auto levels = feed(a, samples);
    ASSERT_TRUE(levels);
    for (float l : *levels) EXPECT_TRUE(l >= 0 && l <= 1) << l;
    EXPECT_GT((*levels)[2], 0.5f);
    levels = feed(a, sine(750, SpectrumAnalyzer::size));
    EXPECT_TRUE(std::isfinite(a.peakDB()));
}

TEST(SpectrumAnalyzerTest, TheBandsBinsAtFortyEightKilohertz) {
    SpectrumAnalyzer a;
    const std::pair<int, int> bins[] = {{1, 3}, {3, 9}, {9, 25}, {25, 68}, {68, 213}};
    for (int j = 0; j < 5; ++j) EXPECT_EQ(a.bins(j), bins[j]) << j;
    a.sampleRate = 8000;  // the top band reaches past the last bin: it stops there
    EXPECT_EQ(a.bins(4), (std::pair{409, 511}));
}

}  // namespace
