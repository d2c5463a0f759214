// The still-picture modes, each a whole run into a scratch folder: the CPU each takes (the
// settle waits run on virtual time, so the figures are the drawing and writing alone). Goal:
// the snapshot, settings, add-on, lock, guide and device modes together within 20 s.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <functional>

#include "render/device_pictures.h"
#include "render/guide_pictures.h"
#include "render/picture_modes.h"
#include "render/snapshots.h"

using namespace pelko;

namespace {

void runMode(benchmark::State& state, const std::function<void(const std::string&)>& mode) {
    auto folder = std::filesystem::temp_directory_path() / "pelko-bench-picture-modes";
    for (auto _ : state) {
        std::filesystem::remove_all(folder);
        mode(folder.string());
    }
    std::filesystem::remove_all(folder);
}

void BM_SnapshotPictures(benchmark::State& state) {
    runMode(state, [](const std::string& f) {
        std::filesystem::create_directories(f);
        renderSnapshots(f);
    });
}
void BM_SettingsPictures(benchmark::State& state) {
    runMode(state, renderUIShots);
}
void BM_AddOnPictures(benchmark::State& state) {
    runMode(state, renderAddOnPictures);
}
void BM_LockPictures(benchmark::State& state) {
    runMode(state, renderLockShots);
}

void BM_GuidePictures(benchmark::State& state) {
    runMode(state, renderGuideShots);
}
void BM_SiteDevicePictures(benchmark::State& state) {
    runMode(state, renderSiteDevices);
}
void BM_DesktopPictures(benchmark::State& state) {
    runMode(state, renderDesktopShots);
}

BENCHMARK(BM_SnapshotPictures)->Unit(benchmark::kMillisecond)->Iterations(1)->MeasureProcessCPUTime();
BENCHMARK(BM_SettingsPictures)->Unit(benchmark::kMillisecond)->Iterations(1)->MeasureProcessCPUTime();
BENCHMARK(BM_AddOnPictures)->Unit(benchmark::kMillisecond)->Iterations(1)->MeasureProcessCPUTime();
BENCHMARK(BM_LockPictures)->Unit(benchmark::kMillisecond)->Iterations(1)->MeasureProcessCPUTime();
BENCHMARK(BM_GuidePictures)->Unit(benchmark::kMillisecond)->Iterations(1)->MeasureProcessCPUTime();
BENCHMARK(BM_SiteDevicePictures)->Unit(benchmark::kMillisecond)->Iterations(1)->MeasureProcessCPUTime();
BENCHMARK(BM_DesktopPictures)->Unit(benchmark::kMillisecond)->Iterations(1)->MeasureProcessCPUTime();

}  // namespace
