// The settings window: opening it to its first frame (the window made, the notch pane laid out
// and drawn at scale 2; goal at most 100 ms), one pane switch drawn (goal at most 16 ms), and
// one frame of the fade between two panes in the window (a frame at 60 a second), drawn whole
// and, as the X window draws it, only where it changed.
#include <benchmark/benchmark.h>
#include <cairo.h>

#include "core/settings.h"
#include "platform/defaults.h"
#include "platform/panel_window.h"
#include "platform/run_loop.h"
#include "platform/ui/bitmap.h"
#include "platform/ui/offscreen_host.h"
#include "platform/ui/window_host.h"
#include "settings/settings_view.h"
#include "settings/settings_window_frame.h"

namespace {

using namespace pelko;

struct World {
    platform::ManualRunLoop loop;
    std::unique_ptr<platform::Defaults> defaults = platform::Defaults::inMemory();
    Settings settings{*defaults};
    platform::MemoryWindowSystem windows;
    SettingsWindow window;
    World() {
        platform::RunLoop::setMain(&loop);
        Settings::setShared(&settings);
        SettingsWindow::setShared(&window);
        platform::WindowSystem::setShared(&windows);
        window.setFrameMaker([this](SettingsWindow& w) { return makeSettingsWindowFrame(w, loop); });
    }
    ~World() {
        window.windowWillClose();
        platform::WindowSystem::setShared(nullptr);
        SettingsWindow::setShared(nullptr);
        Settings::setShared(nullptr);
        platform::RunLoop::setMain(nullptr);
    }
};

void BM_OpenToFirstFrame(benchmark::State& state) {
    World world;
    ui::Bitmap target(int(kSettingsWidth * 2), int(kSettingsHeight * 2), 2);
    for (auto _ : state) {
        world.window.show(SettingsWindow::Place::of(SettingsWindow::Place::Kind::notch));
        auto* panel = world.windows.panels().back();
        panel->setBackingScale(2);
        cairo_t* cr = cairo_create(target.surface());
        cairo_scale(cr, 2, 2);
        panel->paintInto(cr);
        cairo_destroy(cr);
        world.window.windowWillClose();
    }
}
BENCHMARK(BM_OpenToFirstFrame)->Unit(benchmark::kMillisecond);

void BM_PaneSwitch(benchmark::State& state) {
    World world;
    ui::OffscreenHost host(2);
    ui::Bitmap target(int(kSettingsWidth * 2), int(kSettingsHeight * 2), 2);
    using Kind = SettingsWindow::Place::Kind;
    const Kind kinds[] = {Kind::notch, Kind::activities, Kind::general, Kind::arrange};
    int i = 0;
    for (auto _ : state) {
        // At once, as show() does, so every frame lays out and draws a whole new pane.
        world.window.place = SettingsWindow::Place::of(kinds[i++ % 4]);
        host.renderInto(target, SettingsView(world.window), {kSettingsWidth, kSettingsHeight});
        benchmark::DoNotOptimize(target.surface());
    }
}
BENCHMARK(BM_PaneSwitch)->Unit(benchmark::kMillisecond);

void BM_PaneFadeFrame(benchmark::State& state) {
    World world;
    using Kind = SettingsWindow::Place::Kind;
    world.window.show(SettingsWindow::Place::of(Kind::notch));
    auto* panel = world.windows.panels().back();
    panel->setBackingScale(2);
    ui::Bitmap target(int(kSettingsWidth * 2), int(kSettingsHeight * 2), 2);
    cairo_t* cr = cairo_create(target.surface());
    cairo_scale(cr, 2, 2);
    panel->paintInto(cr);
    const Kind kinds[] = {Kind::general, Kind::notch};
    int i = 0;
    for (auto _ : state) {
        // When a fade has ended the next one starts, outside the timing: only its frames count.
        if (!panel->needsDisplay()) {
            state.PauseTiming();
            world.window.go(SettingsWindow::Place::of(kinds[i++ % 2]));
            panel->paintInto(cr);
            world.loop.advance(1.0 / 60);
            state.ResumeTiming();
        }
        panel->paintInto(cr);
        world.loop.advance(1.0 / 60);
    }
    cairo_destroy(cr);
}
BENCHMARK(BM_PaneFadeFrame)->Unit(benchmark::kMillisecond);

void BM_PaneFadeFrameChanges(benchmark::State& state) {
    World world;
    using Kind = SettingsWindow::Place::Kind;
    world.window.show(SettingsWindow::Place::of(Kind::notch));
    platform::MemoryPanelWindow window({0, 0, kSettingsWidth, kSettingsHeight});
    window.setBackingScale(2);
    ui::WindowHost host(window, world.loop, [&world] { return SettingsView(world.window); });
    ui::Bitmap target(int(kSettingsWidth * 2), int(kSettingsHeight * 2), 2);
    cairo_t* cr = cairo_create(target.surface());
    cairo_scale(cr, 2, 2);
    const Size size{kSettingsWidth, kSettingsHeight};
    host.drawChanges(cr, size, true);
    const Kind kinds[] = {Kind::general, Kind::notch};
    int i = 0;
    for (auto _ : state) {
        // The window's paint is drawn straight here: the fade has ended when nothing is due.
        if (!host.host().nextDeadline()) {
            state.PauseTiming();
            world.window.go(SettingsWindow::Place::of(kinds[i++ % 2]));
            host.setNeedsDisplay();
            host.drawChanges(cr, size, false);
            world.loop.advance(1.0 / 60);
            state.ResumeTiming();
        }
        host.drawChanges(cr, size, false);
        world.loop.advance(1.0 / 60);
    }
    cairo_destroy(cr);
}
BENCHMARK(BM_PaneFadeFrameChanges)->Unit(benchmark::kMillisecond);

}  // namespace
