// What the notch controller reads on every hover tick (up to 60 a second): the window size,
// which works out the presentation and the live activities afresh, and the companion frames.
#include <benchmark/benchmark.h>

#include "app/notch_view_model.h"
#include "platform/defaults.h"

using namespace pelko;

namespace {
struct Busy {
    platform::ManualRunLoop loop{1'797'336'000};
    std::unique_ptr<platform::Defaults> defaults = platform::Defaults::inMemory();
    std::unique_ptr<Settings> settings;
    std::unique_ptr<AddOns> registry;
    std::unique_ptr<NotchViewModel> vm;

    Busy() {
        platform::RunLoop::setMain(&loop);
        platform::Defaults::setStandard(defaults.get());
        settings = std::make_unique<Settings>(*defaults);
        Settings::setShared(settings.get());
        registry = std::make_unique<AddOns>(loop);
        AddOns::setShared(registry.get());
        vm = std::make_unique<NotchViewModel>();
        settings->liveExtras = LiveExtra::starters();
        vm->nowPlaying.appBundleID = std::string("org.example.player");
        vm->nowPlaying.title = "Song";
        vm->nowPlaying.isPlaying = true;
        vm->clock.startTimer(600, loop.now());
        registry->awake.isOn = true;
        loop.runUntilIdle();
    }
    ~Busy() {
        vm.reset();
        AddOns::setShared(nullptr);
        Settings::setShared(nullptr);
        platform::Defaults::setStandard(nullptr);
        platform::RunLoop::setMain(nullptr);
    }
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
