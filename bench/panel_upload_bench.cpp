// One notch-panel frame (760 × 340 points at scale 2) painted and handed to a private Xvfb,
// through shared memory and through the socket.
#include <benchmark/benchmark.h>
#include <cairo.h>

#include "platform/x11/virtual_display.h"
#include "platform/x11/x11_panel_window.h"

namespace pelko::platform {
namespace {

void frames(benchmark::State& state, bool sharedMemory) {
    auto display = VirtualDisplay::start({3024, 1964, false});
    if (!display) {
        state.SkipWithError("Xvfb did not start");
        return;
    }
    ManualRunLoop loop;
    auto connection = X11Connection::open(loop, display->name().c_str());
    X11Geometry geometry = connection->geometry();
    geometry.scale = 2;
    connection->setGeometry(geometry);
    X11PanelWindow::allowSharedMemory(sharedMemory);
    X11PanelWindow panel(*connection, Rect(376, 982 - 340, 760, 340));
    panel.setPainter([](cairo_t* cr, Size size, double) {
        cairo_set_source_rgb(cr, 0, 0, 0);
        cairo_rectangle(cr, size.width / 2 - 100, 0, 200, 37);
        cairo_fill(cr);
    });
    panel.orderFront();
    connection->sync();
    for (auto _ : state) {
        panel.display();
        connection->sync();  // the server has taken the frame (and said so)
    }
    X11PanelWindow::allowSharedMemory(true);
    state.counters["shared"] = panel.upload() == X11PanelWindow::Upload::sharedMemory;
}

void BM_PanelFrameSharedMemory(benchmark::State& state) { frames(state, true); }
void BM_PanelFrameSocket(benchmark::State& state) { frames(state, false); }
BENCHMARK(BM_PanelFrameSharedMemory)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PanelFrameSocket)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace pelko::platform
