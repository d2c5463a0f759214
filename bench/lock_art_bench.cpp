// The lock-screen cover's picture work: a 600-pixel cover enlarged and sharpened to 1800 on one
// core (goal: at most 60 ms), and the blurred backdrop from a warm cache (at most 1 ms) and a
// cold one (at most 10 ms); the backdrop is the same 960 × 320 strip for every screen size,
// a 1512 × 982 one included, which draws it stretched.
#include <benchmark/benchmark.h>

#include <memory>

#include "media/art_backdrop.h"
#include "media/sharp_art.h"

using namespace pelko;

namespace {

std::shared_ptr<const platform::Picture> cover(int side) {
    platform::Picture p{side, side, std::vector<uint32_t>(size_t(side) * side)};
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x)
            p.pixels[size_t(y) * side + x] =
                0xff000000u | uint32_t(x * 255 / side) << 16 | uint32_t(y * 255 / side) << 8 | uint32_t((x ^ y) & 0xff);
    return std::make_shared<const platform::Picture>(std::move(p));
}

void BM_EnlargeCoverTo1800(benchmark::State& state) {
    auto art = cover(600);
    for (auto _ : state) benchmark::DoNotOptimize(SharpArt::enlarge(*art));
}
BENCHMARK(BM_EnlargeCoverTo1800)->Unit(benchmark::kMillisecond);

void BM_BackdropCold(benchmark::State& state) {
    auto art = cover(600);
    for (auto _ : state) {
        ArtBackdrop::forget();
        benchmark::DoNotOptimize(ArtBackdrop::image(art));
    }
}
BENCHMARK(BM_BackdropCold)->Unit(benchmark::kMillisecond);

void BM_BackdropWarm(benchmark::State& state) {
    auto art = cover(600);
    ArtBackdrop::image(art);
    for (auto _ : state) benchmark::DoNotOptimize(ArtBackdrop::image(art));
}
BENCHMARK(BM_BackdropWarm)->Unit(benchmark::kMicrosecond);

}  // namespace
