// One frame of the open notch's media page while a spring runs, at scale 2: the view built,
// laid out, matched with the last frame (every attribute sampled) and what changed drawn into
// the kept picture, as the notch's panel does (goal: at most 2.5 ms); the same drawn whole;
// and a tick of the progress row alone (goal: at most 0.3 ms).
#include <benchmark/benchmark.h>

#include "notch/notch_shape.h"
#include "notch/now_playing_views.h"
#include "platform/run_loop.h"
#include "platform/ui/offscreen_host.h"

namespace pelko {
namespace {

using namespace ui;

NowPlayingSource playing(const Clock& clock) {
    NowPlayingSource np;
    np.title = "Harbour Lights";
    np.artist = "The Quiet Room";
    np.hasTrack = np.isPlaying = true;
    np.duration = 215;
    np.accent = ui::Color(0.95, 0.55, 0.3);
    np.artwork = renderView(HStack(0, {View(ui::Color::red), View(ui::Color::blue)}), {300, 300}, 1);
    const Date started = clock.now() - 62;
    np.position = [started](Date d) { return d - started; };
    return np;
}

View page(const NowPlayingSource& np, double height, const std::vector<double>& levels) {
    const NotchShape outline(14, 32);
    return ZStack(Alignment::top,
                  {View(ui::Color::black), NowPlayingView(np, levels).padding(EdgeInsets{40, 30, 14, 30})})
        .frame(448, height)
        .clipShape(outline)
        .shadow(ui::Color::black.opacity(0.55), 14, 0, 6, outline)
        .frame(480, 240, Alignment::top);
}

enum class Drawing { changes, whole };

EnvironmentValues dark() {
    EnvironmentValues env;
    env.colorScheme = ColorScheme::dark;
    env.foreground = ui::Color::white;
    return env;
}

// The page's host at scale 2 on a manual clock, with a song a minute in and its picture.
struct Page {
    platform::ManualRunLoop loop{Date{1'797'336'000}};
    OffscreenHost host{2, dark(), &loop};
    const NowPlayingSource np = playing(loop);
    std::vector<double> levels{0.2, 0.7, 1.0, 0.45, 0.1};
    Bitmap target{960, 480, 2};
};

void springFrames(benchmark::State& state, Drawing drawing) {
    Page p;
    auto& [loop, host, np, levels, target] = p;
    double height = 170;
    host.renderInto(target, page(np, height, levels), {480, 240});
    int frame = 0;
    for (auto _ : state) {
        // A new target every half second keeps the spring mid-flight, retargeting from its velocity.
        if (frame++ % 30 == 0) withAnimation(Animation::spring(0.42, 0.8), [&] { height = height == 170 ? 210 : 170; });
        loop.advance(1.0 / 60);
        levels[frame % 5] = (frame % 7) / 7.0;
        host.update(page(np, height, levels), {480, 240});
        if (drawing == Drawing::changes)
            host.drawChangesInto(target);
        else
            host.drawInto(target);
        benchmark::DoNotOptimize(target.surface());
    }
}

void BM_NowPlayingPageFrameWhileASpringRuns(benchmark::State& state) {
    springFrames(state, Drawing::changes);
}
BENCHMARK(BM_NowPlayingPageFrameWhileASpringRuns)->Unit(benchmark::kMillisecond);
void BM_NowPlayingPageFrameWhileASpringRunsDrawnWhole(benchmark::State& state) {
    springFrames(state, Drawing::whole);
}
BENCHMARK(BM_NowPlayingPageFrameWhileASpringRunsDrawnWhole)->Unit(benchmark::kMillisecond);

// The settled page when its position moves on (the half-second tick of the progress row): the
// view built and laid out, the progress row drawn.
void BM_NowPlayingPageProgressTick(benchmark::State& state) {
    Page p;
    auto& [loop, host, np, levels, target] = p;
    host.update(page(np, 170, levels), {480, 240});
    host.drawChangesInto(target);
    double drawn = 0;
    for (auto _ : state) {
        loop.advance(0.5);
        host.update(page(np, 170, levels), {480, 240});
        drawn = 0;
        for (const Rect& r : host.drawChangesInto(target)) drawn += r.width() * r.height();
        benchmark::DoNotOptimize(target.surface());
    }
    state.counters["points drawn"] = drawn;
}
BENCHMARK(BM_NowPlayingPageProgressTick)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace pelko
