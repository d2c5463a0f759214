// The snapshot mode: all 83 pictures drawn and written (what the suite's run costs), and one
// closed-notch frame of the demo model at 760 × 340 points, scale 2 (what a panel frame costs).
#include <benchmark/benchmark.h>

#include <filesystem>

#include "app/notch_root_view.h"
#include "platform/defaults.h"
#include "platform/ui/offscreen_host.h"
#include "render/demo_model.h"
#include "render/snapshots.h"

using namespace pelko;

namespace {

void BM_SnapshotRun(benchmark::State& state) {
    auto folder = std::filesystem::temp_directory_path() / "pelko-bench-snapshots";
    std::filesystem::create_directories(folder);
    for (auto _ : state) renderSnapshots(folder.string());
    std::filesystem::remove_all(folder);
}
BENCHMARK(BM_SnapshotRun)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_ClosedNotchFrame(benchmark::State& state) {
    platform::ManualRunLoop loop{1'797'336'000};
    auto defaults = platform::Defaults::inMemory();
    platform::RunLoop::setMain(&loop);
    platform::Defaults::setStandard(defaults.get());
    auto settings = std::make_unique<Settings>(*defaults);
    Settings::setShared(settings.get());
    auto registry = std::make_unique<AddOns>(loop);
    AddOns::setShared(registry.get());
    {
        auto vm = makeDemoModel(NotchViewModel::Presentation(NotchViewModel::Presentation::Value(state.range(0))));
        ui::OffscreenHost host(2);
        ui::Bitmap frame(1520, 680, 2);
        for (auto _ : state) host.renderInto(frame, NotchRootView::body(vm, loop.now()), {760, 340});
    }
    AddOns::setShared(nullptr);
    Settings::setShared(nullptr);
    platform::Defaults::setStandard(nullptr);
    platform::RunLoop::setMain(nullptr);
}
// Arguments: the presentation (closed, music with its cover, volume).
BENCHMARK(BM_ClosedNotchFrame)
    ->Arg(NotchViewModel::Presentation::closed)
    ->Arg(NotchViewModel::Presentation::music)
    ->Arg(NotchViewModel::Presentation::volume)
    ->Unit(benchmark::kMicrosecond);

}  // namespace
