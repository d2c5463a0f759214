// One frame of the open notch's media page while a spring runs, at scale 2: the view built,
// laid out, matched with the last frame (every attribute sampled) and drawn. Goal: under 4 ms.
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
    return ZStack(Alignment::top, {View(ui::Color::black), NowPlayingView(np, levels).padding(EdgeInsets{40, 30, 14, 30})})
        .frame(448, height)
        .clipShape(NotchShape(14, 32))
        .shadow(ui::Color::black.opacity(0.55), 14, 0, 6)
        .frame(480, 240, Alignment::top);
}

void BM_NowPlayingPageFrameWhileASpringRuns(benchmark::State& state) {
    platform::ManualRunLoop loop{Date{1'797'336'000}};
    EnvironmentValues env;
    env.colorScheme = ColorScheme::dark;
    env.foreground = ui::Color::white;
    OffscreenHost host(2, env, &loop);
    const NowPlayingSource np = playing(loop);
    std::vector<double> levels{0.2, 0.7, 1.0, 0.45, 0.1};
    Bitmap target(960, 480, 2);
    double height = 170;
    host.renderInto(target, page(np, height, levels), {480, 240});
    int frame = 0;
    for (auto _ : state) {
        // A new target every half second keeps the spring mid-flight, retargeting from its velocity.
        if (frame++ % 30 == 0) withAnimation(Animation::spring(0.42, 0.8), [&] { height = height == 170 ? 210 : 170; });
        loop.advance(1.0 / 60);
        levels[frame % 5] = (frame % 7) / 7.0;
        host.renderInto(target, page(np, height, levels), {480, 240});
        benchmark::DoNotOptimize(target.surface());
    }
}
BENCHMARK(BM_NowPlayingPageFrameWhileASpringRuns)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace pelko
