// One frame of the open notch's media page while a spring runs, at scale 2, as the notch's
// panel makes it: the view built and laid out when the model changed, else only the visualiser
// (whose levels change every frame) laid out again; matched with the last frame (every
// attribute sampled) and what changed drawn into the kept picture (goal: at most 2.5 ms); the
// same drawn whole, and the same with the whole view built every frame. And a tick of the
// progress row (goal: at most 0.3 ms): its timeline laid out again where it stands, or the
// whole view built.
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

// The spectrum's levels, which the visualiser observes.
struct Levels : ObservableObject {
    Published<std::vector<double>> values{this, {0.2, 0.7, 1.0, 0.45, 0.1}};
};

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
enum class Layout { whatChanged, wholeView };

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
    Levels levels;
    const NowPlayingSource np = observing(playing(loop), levels);
    Bitmap target{960, 480, 2};

    static NowPlayingSource observing(NowPlayingSource np, const Levels& levels) {
        np.levelsSource = &levels;
        np.levels = [&levels] { return levels.values.get(); };
        return np;
    }
    View view(double height) const { return page(np, height, levels.values.get()); }
};

void springFrames(benchmark::State& state, Drawing drawing, Layout layout) {
    Page p;
    auto& [loop, host, levels, np, target] = p;
    double height = 170;
    host.renderInto(target, p.view(height), {480, 240});
    int frame = 0;
    for (auto _ : state) {
        // A new target every half second keeps the spring mid-flight, retargeting from its velocity.
        const bool changed = frame++ % 30 == 0;
        if (changed) withAnimation(Animation::spring(0.42, 0.8), [&] { height = height == 170 ? 210 : 170; });
        loop.advance(1.0 / 60);
        levels.values.modify([&](std::vector<double>& v) { v[frame % 5] = (frame % 7) / 7.0; });
        if (changed || layout == Layout::wholeView)
            host.update(p.view(height), {480, 240});
        else
            host.refresh();
        if (drawing == Drawing::changes)
            host.drawChangesInto(target);
        else
            host.drawInto(target);
        benchmark::DoNotOptimize(target.surface());
    }
}

void BM_NowPlayingPageFrameWhileASpringRuns(benchmark::State& state) {
    springFrames(state, Drawing::changes, Layout::whatChanged);
}
BENCHMARK(BM_NowPlayingPageFrameWhileASpringRuns)->Unit(benchmark::kMillisecond);
void BM_NowPlayingPageFrameWhileASpringRunsDrawnWhole(benchmark::State& state) {
    springFrames(state, Drawing::whole, Layout::whatChanged);
}
BENCHMARK(BM_NowPlayingPageFrameWhileASpringRunsDrawnWhole)->Unit(benchmark::kMillisecond);
void BM_NowPlayingPageFrameWhileASpringRunsBuiltWhole(benchmark::State& state) {
    springFrames(state, Drawing::changes, Layout::wholeView);
}
BENCHMARK(BM_NowPlayingPageFrameWhileASpringRunsBuiltWhole)->Unit(benchmark::kMillisecond);

// The settled page when its position moves on (the half-second tick of the progress row): the
// progress row laid out again (or the whole view built), what changed drawn.
void progressTicks(benchmark::State& state, Layout layout) {
    Page p;
    auto& [loop, host, levels, np, target] = p;
    host.update(p.view(170), {480, 240});
    host.drawChangesInto(target);
    double drawn = 0;
    for (auto _ : state) {
        loop.advance(0.5);
        if (layout == Layout::wholeView)
            host.update(p.view(170), {480, 240});
        else
            host.refresh();
        drawn = 0;
        for (const Rect& r : host.drawChangesInto(target)) drawn += r.width() * r.height();
        benchmark::DoNotOptimize(target.surface());
    }
    state.counters["points drawn"] = drawn;
}
void BM_NowPlayingPageProgressTick(benchmark::State& state) {
    progressTicks(state, Layout::whatChanged);
}
BENCHMARK(BM_NowPlayingPageProgressTick)->Unit(benchmark::kMillisecond);
void BM_NowPlayingPageProgressTickBuiltWhole(benchmark::State& state) {
    progressTicks(state, Layout::wholeView);
}
BENCHMARK(BM_NowPlayingPageProgressTickBuiltWhole)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace pelko
