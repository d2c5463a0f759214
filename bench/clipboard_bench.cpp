// The clipboard history's poll when nothing changed (goal ≤ 10 µs), on the memory pasteboard
// and on the X CLIPBOARD of a private Xvfb.
#include <benchmark/benchmark.h>

#include "addons/clipboard_history.h"
#include "platform/run_loop.h"
#include "platform/x11/virtual_display.h"
#include "platform/x11/x11_clipboard.h"
#include "platform/x11/x11_connection.h"

using namespace pelko;

namespace {

void BM_IdlePollMemory(benchmark::State& state) {
    platform::ManualRunLoop loop;
    platform::MemoryPasteboard board;
    ClipboardHistory history(loop, &board);
    history.setRunning(true);
    board.writeString("copied");
    history.check();
    for (auto _ : state) history.check();
}
BENCHMARK(BM_IdlePollMemory);

void BM_IdlePollX11(benchmark::State& state) {
    auto display = platform::VirtualDisplay::start({640, 480, false});
    if (!display) {
        state.SkipWithError("no Xvfb");
        return;
    }
    platform::ManualRunLoop loop;
    auto connection = platform::X11Connection::open(loop, display->name().c_str());
    platform::X11Clipboard board(*connection);
    ClipboardHistory history(loop, &board);
    history.setRunning(true);
    for (auto _ : state) history.check();
}
BENCHMARK(BM_IdlePollX11);

}  // namespace
