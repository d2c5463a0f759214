#include "media/spectrum_analyzer.h"

#include <gtest/gtest.h>

#include <cmath>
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
