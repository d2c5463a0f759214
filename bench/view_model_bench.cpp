// What the notch controller reads on every hover tick (up to 60 a second): the window size,
// which works out the presentation and the live activities afresh, and the companion frames.
#include <benchmark/benchmark.h>

#include "app/notch_view_model.h"
#include "bench/app_environment.h"

using namespace pelko;

namespace {
struct Busy : bench::AppEnvironment {
    std::unique_ptr<NotchViewModel> vm;

    Busy() {
        vm = std::make_unique<NotchViewModel>();
        settings->liveExtras = LiveExtra::starters();
        vm->nowPlaying.appBundleID = std::string("org.example.player");
        vm->nowPlaying.title = "Song";
        vm->nowPlaying.isPlaying = true;
        vm->clock.startTimer(600, loop.now());
        registry->awake.isOn = true;
        loop.runUntilIdle();
    }
    ~Busy() { vm.reset(); }
};

void HoverTickReads(benchmark::State& state) {
    Busy busy;
    for (auto _ : state) {
        benchmark::DoNotOptimize(busy.vm->size());
        benchmark::DoNotOptimize(busy.vm->companionFrames());
    }
}
BENCHMARK(HoverTickReads);
}  // namespace
