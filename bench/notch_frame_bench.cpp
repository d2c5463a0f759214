// One frame of the closed notch as the window draws it: the body clipped to the notch
// outline, wings with a symbol and a text on the left and a symbol on the right, at scale 2.
#include <benchmark/benchmark.h>

#include "notch/notch_shape.h"
#include "notch/status_widgets.h"
#include "notch/wings.h"
#include "platform/ui/offscreen_host.h"

namespace {

using namespace pelko;
using namespace pelko::ui;

View closedNotch(int percent) {
    View left = HStack(5, {SystemImage("bolt.fill").foregroundStyle(ui::Color::green), Text("Charging")})
                    .font(Font::system(12, FontWeight::semibold));
    View right = SystemImage("battery.100percent.bolt").font(Font::system(14, FontWeight::semibold));
    return ZStack(Alignment::top, {View(ui::Color::black), Wings(200, 70, left, right).padding(Edges::horizontal(), 6)})
        .frame(352, 32)
        .clipShape(NotchShape(6, std::min(32 / 2.6, 12.0)))
        .opacity(percent > 0 ? 1 : 0.5);
}

void BM_ClosedNotchFrame(benchmark::State& state) {
    EnvironmentValues env;
    env.colorScheme = ColorScheme::dark;
    env.foreground = ui::Color::white;
    OffscreenHost host(2, env);
    const Size size{400, 80};
    Bitmap target(800, 160, 2);
    host.renderInto(target, closedNotch(80), size);  // warms the glyph and text caches
    int frame = 0;
    for (auto _ : state) {
        // A fresh view tree every frame, as every model change rebuilds it.
        host.renderInto(target, closedNotch(80 + (frame++ & 1)), size);
        benchmark::DoNotOptimize(target.surface());
    }
}
BENCHMARK(BM_ClosedNotchFrame)->Unit(benchmark::kMillisecond);

}  // namespace
