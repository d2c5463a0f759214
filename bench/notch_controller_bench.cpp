// The notch controller's hover loop: one tick while the pointer rests on the open notch (the
// most a tick does), one tick over a real X server (the pointer is asked of it), and an idle
// second away from the notch: how often the run loop wakes when nothing happens.
#include <benchmark/benchmark.h>

#include "app/desktop.h"
#include "app/notch_controller.h"
#include "platform/defaults.h"
#include "platform/global_input.h"
#include "platform/screens.h"
#include "platform/x11/virtual_display.h"

using namespace pelko;

namespace {

struct Notch {
    platform::ManualRunLoop loop{1'797'336'000};
    std::unique_ptr<platform::Defaults> defaults = platform::Defaults::inMemory();
    std::unique_ptr<Settings> settings;
    std::unique_ptr<AddOns> registry;
    std::unique_ptr<NotchController> notch;

    Notch() {
        platform::RunLoop::setMain(&loop);
        platform::Defaults::setStandard(defaults.get());
        settings = std::make_unique<Settings>(*defaults);
        Settings::setShared(settings.get());
        registry = std::make_unique<AddOns>(loop);
        AddOns::setShared(registry.get());
    }
    void start() {
        notch = std::make_unique<NotchController>();
        loop.runUntilIdle();
    }
    ~Notch() {
        notch.reset();
        AddOns::setShared(nullptr);
        Settings::setShared(nullptr);
        platform::Defaults::setStandard(nullptr);
        platform::RunLoop::setMain(nullptr);
    }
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
