// A settings write through to its file: one set of a slider-like value, then the flush that
// replaces the suite's file (the run loop coalesces sets within one turn into one such write).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "core/settings.h"
#include "platform/defaults.h"
#include "platform/run_loop.h"

namespace {

namespace fs = std::filesystem;

struct Scratch {
    fs::path path = fs::temp_directory_path() / ("pelko-settings-bench-" + std::to_string(::getpid()));
    Scratch() { fs::create_directories(path); }
    ~Scratch() { fs::remove_all(path); }
};

void SettingsWriteToFile(benchmark::State& state) {
    Scratch scratch;
    pelko::platform::ManualRunLoop loop{1'797'336'000};
    pelko::platform::Defaults defaults("local.pelko.app", scratch.path, &loop);
    pelko::Settings settings(defaults);
    double warmth = 0.2;
    for (auto _ : state) {
        warmth = warmth > 0.9 ? 0.2 : warmth + 0.01;
        settings.warmth = warmth;
        if (!defaults.flush()) state.SkipWithError("the defaults file could not be written");
    }
    loop.runUntilIdle();
}
BENCHMARK(SettingsWriteToFile)->Unit(benchmark::kMicrosecond);

// The same sets without the file: what the store itself costs per set.
void SettingsSetInMemory(benchmark::State& state) {
    auto defaults = pelko::platform::Defaults::inMemory();
    pelko::Settings settings(*defaults);
    int minutes = 1;
    for (auto _ : state) {
        settings.focusMinutes = minutes = minutes % 90 + 1;
        benchmark::DoNotOptimize(defaults->integerForKey("focusMinutes"));
    }
}
BENCHMARK(SettingsSetInMemory);

}  // namespace
