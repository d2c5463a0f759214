// One frame of the closed notch while music plays and the audio indicator's bars move, at scale
// 1 (as under Xvfb) and 2, as the notch's panel makes it: the root view built once, then the
// bars (which observe the spectrum's levels) laid out again alone when the levels change, about
// 47 times a second, every attribute sampled about 57 times a second, the next deadline asked
// for, and what changed drawn into the kept picture. The live program spends its steady cost
// in that state on these frames. Counters: the layout's and the drawing's shares of a frame,
// in time and in allocations. The cold form writes through more memory than the caches hold
// between frames (outside the timed part), as the rest of the machine does between two sound
// blocks live: what a frame costs there depends on how much code and memory it touches.
// The counting operator new below takes from malloc, which g++ then sees freed by the
// library's operator delete.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

#include <benchmark/benchmark.h>
#include <sys/mman.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <new>
#include <vector>

#include "app/notch_root_view.h"
#include "bench/app_environment.h"
#include "platform/ui/offscreen_host.h"
#include "render/demo_model.h"

using namespace pelko;

// Every allocation of the process is counted, so that a frame's can be told: live, each one
// touches memory a cold wake-up must bring in.
namespace {
std::atomic<uint64_t> allocations{0};
}  // namespace

// The library's operator delete frees with free(), so it stays as it is.
void* operator new(size_t size) {
    allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}

namespace {

// Writes through 48 MB of small pages, so that the caches and the address translations hold
// none of what the frame uses.
class CacheEvictor {
public:
    CacheEvictor() {
        bytes_ = 48u << 20;
        void* p = mmap(nullptr, bytes_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        data_ = p == MAP_FAILED ? nullptr : static_cast<unsigned char*>(p);
        if (data_) madvise(data_, bytes_, MADV_NOHUGEPAGE);
    }
    ~CacheEvictor() {
        if (data_) munmap(data_, bytes_);
    }
    void evict() {
        if (!data_) return;
        ++round_;
        for (size_t i = 0; i < bytes_; i += 64) data_[i] = round_;
        benchmark::ClobberMemory();
    }

private:
    unsigned char* data_ = nullptr;
    size_t bytes_ = 0;
    unsigned char round_ = 0;
};

void BM_MovingBarsFrame(benchmark::State& state) {
    bench::AppEnvironment app;
    const bool cold = state.range(1) != 0;
    CacheEvictor evictor;
    auto& loop = app.loop;
    {
        auto vm = makeDemoModel(NotchViewModel::Presentation::music);
        // A screen without a camera housing, as under Xvfb: the body floats, with its outline.
        vm->area = CameraArea::none;
        const double scale = double(state.range(0));
        ui::OffscreenHost host(scale, {}, &loop);
        ui::Bitmap target(int(760 * scale), int(340 * scale), scale);
        const Size size{760, 340};
        host.update(NotchRootView::body(vm, loop.now()), size);
        host.drawChangesInto(target);
        constexpr double frame = 1.0 / 57, levelsEvery = 1.0 / 47;
        double nextLevels = 0, t = 0;
        unsigned step = 0;
        double drawn = 0, laidOut = 0, drawing = 0;
        uint64_t layoutAllocations = 0, drawingAllocations = 0;
        using Clock = std::chrono::steady_clock;
        for (auto _ : state) {
            // The model's own timers (which the run loop fires as time passes) are not the frame's.
            loop.advance(frame);
            t += frame;
            const bool change = t >= nextLevels;
            if (change) {
                nextLevels += levelsEvery;
                ++step;
            }
            if (cold) evictor.evict();
            const auto start = Clock::now();
            const uint64_t before = allocations.load(std::memory_order_relaxed);
            if (change) {
                std::array<float, 5> levels;
                for (size_t i = 0; i < levels.size(); ++i) levels[i] = float((step * 7 + i * 3) % 11) / 10;
                vm->spectrum.levels = levels;
            }
            host.refresh();
            benchmark::DoNotOptimize(host.nextDeadline());
            const auto middle = Clock::now();
            const uint64_t between = allocations.load(std::memory_order_relaxed);
            drawn = 0;
            for (const Rect& r : host.drawChangesInto(target)) drawn += r.width() * r.height();
            benchmark::DoNotOptimize(target.surface());
            const auto end = Clock::now();
            layoutAllocations += between - before;
            drawingAllocations += allocations.load(std::memory_order_relaxed) - between;
            const double seconds = std::chrono::duration<double>(end - start).count();
            laidOut += std::chrono::duration<double>(middle - start).count();
            drawing += std::chrono::duration<double>(end - middle).count();
            state.SetIterationTime(seconds);
        }
        const double frames = double(state.iterations());
        state.counters["layout us"] = laidOut / frames * 1e6;
        state.counters["drawing us"] = drawing / frames * 1e6;
        state.counters["points drawn"] = drawn;
        state.counters["layout allocs"] = double(layoutAllocations) / frames;
        state.counters["drawing allocs"] = double(drawingAllocations) / frames;
        state.counters["nodes"] = double(host.renderTree()->count());
        state.counters["kept layers KB"] = double(ui::cachedLayerBytes()) / 1024;
    }
}
BENCHMARK(BM_MovingBarsFrame)
    ->ArgNames({"scale", "cold"})
    ->Args({1, 0})
    ->Args({2, 0})
    ->Args({1, 1})
    ->Args({2, 1})
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

}  // namespace
