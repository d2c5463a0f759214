// The visualiser's analysis: one block of 1024 stereo frames mixed, windowed, transformed and
// turned into five band levels (goal: at most 0.2 ms, so 47 blocks a second cost under 1 % of
// a core).
#include <benchmark/benchmark.h>

#include <cmath>
#include <numbers>
#include <random>
#include <vector>

#include "media/spectrum_analyzer.h"

using namespace pelko;

namespace {

void BM_SpectrumBlock(benchmark::State& state) {
    std::mt19937 random(5);
    std::uniform_real_distribution<float> noise(-0.1f, 0.1f);
    std::vector<float> stereo;
    for (int n = 0; n < SpectrumAnalyzer::size; ++n) {
        float s = float(0.5 * std::sin(2 * std::numbers::pi * 440 * n / 48000)) + noise(random);
        stereo.push_back(s);
        stereo.push_back(-s);
    }
    SpectrumAnalyzer analyzer;
    const SpectrumAnalyzer::Buffer buffer{stereo.data(), stereo.size() * sizeof(float), 2};
    for (auto _ : state) {
        auto levels = analyzer.process({&buffer, 1});
        if (!levels) state.SkipWithError("no analysis in a whole block");
        benchmark::DoNotOptimize(levels);
    }
}
BENCHMARK(BM_SpectrumBlock)->Unit(benchmark::kMicrosecond);

}  // namespace
