// The notch controller's hover loop: one tick on the open notch, one beside the busy closed
// notch, one over a real X server (the pointer is asked of it), and an idle second away from
// the notch: how often the run loop wakes when nothing happens.
#include <benchmark/benchmark.h>

#include "app/desktop.h"
#include "app/notch_controller.h"
#include "bench/app_environment.h"
#include "platform/global_input.h"
#include "platform/screens.h"
#include "platform/x11/virtual_display.h"

using namespace pelko;

namespace {

struct Notch : bench::AppEnvironment {
    std::unique_ptr<NotchController> notch;

    void start() {
        notch = std::make_unique<NotchController>();
        loop.runUntilIdle();
    }
    ~Notch() { notch.reset(); }
};

void OpenNotchTick(benchmark::State& state) {
    Notch n;
    platform::MemoryGlobalInput input{n.loop};
    platform::GlobalInput::setShared(&input);
    n.start();
    n.notch->open();
    input.moveTo({n.notch->notchMidX(), n.notch->screenTop() - 20});
    for (auto _ : state) n.notch->tick();
    platform::GlobalInput::setShared(nullptr);
}
BENCHMARK(OpenNotchTick);

// The closed notch with a song and a timer beside it, the pointer just below it: every read of
// the presentation, the activities and the companion bubbles, as a hover tick does them.
void ClosedNotchTickNearby(benchmark::State& state) {
    Notch n;
    platform::MemoryGlobalInput input{n.loop};
    platform::GlobalInput::setShared(&input);
    n.settings->liveExtras = LiveExtra::starters();
    n.start();
    n.notch->vm.nowPlaying.appBundleID = std::string("org.example.player");
    n.notch->vm.nowPlaying.title = "Song";
    n.notch->vm.nowPlaying.isPlaying = true;
    n.notch->vm.clock.startTimer(600, n.loop.now());
    n.loop.runUntilIdle();
    input.moveTo({n.notch->notchMidX() + 150, n.notch->screenTop() - 60});
    for (auto _ : state) n.notch->tick();
    platform::GlobalInput::setShared(nullptr);
}
BENCHMARK(ClosedNotchTickNearby);

void OpenNotchTickOnX(benchmark::State& state) {
    if (!platform::VirtualDisplay::available()) return state.SkipWithError("Xvfb is not installed");
    auto display = platform::VirtualDisplay::start({1512, 982, false});
    Notch n;
    auto desktop = Desktop::open(n.loop, display->name().c_str());
    if (!desktop) return state.SkipWithError("the virtual display did not answer");
    n.start();
    n.notch->open();
    for (auto _ : state) n.notch->tick();
    n.notch.reset();
}
BENCHMARK(OpenNotchTickOnX)->Unit(benchmark::kMicrosecond);

// Virtual seconds pass with the pointer away and nothing changing; the counter is the real figure.
void IdleSecond(benchmark::State& state) {
    Notch n;
    platform::MemoryGlobalInput input{n.loop};
    platform::GlobalInput::setShared(&input);
    input.moveTo({100, 100});
    n.start();
    n.loop.advance(10);  // past the start-up's one-off work
    auto before = n.loop.counters();
    int64_t seconds = 0;
    for (auto _ : state) {
        n.loop.advance(1);
        ++seconds;
    }
    auto after = n.loop.counters();
    double wakes = double(after.tasks - before.tasks + after.timerFires - before.timerFires + after.fileWakes -
                          before.fileWakes);
    state.counters["wakeups_per_s"] = wakes / double(seconds);
    state.counters["ticks_running"] = n.notch->isTicking() ? 1 : 0;
    platform::GlobalInput::setShared(nullptr);
}
BENCHMARK(IdleSecond);

}  // namespace
