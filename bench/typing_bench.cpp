// Typing into the notes page and sampling the system stats.
//
// A keystroke in a 10 000-character note (about 200 lines), from the key to the redrawn
// frame: the key reaches the focused editor, the note changes, and the open notch on the notes
// page is built, laid out and drawn at 760 × 340 points, scale 2. Goal: under 4 ms.
// One stats sample: /proc/stat, /proc/meminfo, statvfs and the interface counters read and
// the histories kept. Goal: under 0.2 ms.
#include <benchmark/benchmark.h>

#include "app/notch_root_view.h"
#include "app_environment.h"
#include "platform/keys.h"
#include "platform/ui/offscreen_host.h"

namespace pelko {
namespace {

// Lines of a list (argument 0), or one paragraph without a line break (1), the worst case:
// Pango lays a paragraph out whole; argument 2 draws the list's frame again without a key.
std::string longNote(bool oneParagraph) {
    const char* lines[] = {"Gift ideas for Mira and the rest of the family this winter",
                           "\u2022 The blue scarf from the market", "\u2022 Cinema tickets for the new film",
                           "Ask Mum for the cake recipe before Sunday", ""};
    std::string note;
    for (int i = 0; note.size() < 10'000; ++i) note += std::string(lines[i % 5]) + (oneParagraph ? " " : "\n");
    return note;
}

void BM_KeystrokeInALongNoteToTheRedrawnFrame(benchmark::State& state) {
    bench::AppEnvironment app;
    app.settings->addOns = std::set<AddOn>{AddOn::notes};
    app.registry->notes.isDemo = true;  // typed, never saved
    app.registry->notes.text = longNote(state.range(0) == 1);
    auto vm = std::make_shared<NotchViewModel>();
    vm->isOpen = true;
    vm->page = NotchPage::notes;
    ui::OffscreenHost host(2, {}, &app.loop);
    ui::Bitmap frame(1520, 680, 2);
    auto draw = [&] { host.renderInto(frame, NotchRootView::body(vm, app.loop.now()), {760, 340}); };
    draw();
    app.loop.advance(1);  // past the open animation
    draw();
    // A click in the middle of the note gives it the focus and puts the caret there.
    for (const auto& e : host.accessibilityElements())
        if (e.label == "Note") {
            host.pointerDown({e.frame.midX(), e.frame.midY()});
            host.pointerUp({e.frame.midX(), e.frame.midY()});
        }
    draw();
    if (host.focusedField().empty()) state.SkipWithError("the note took no focus");
    int n = 0;
    for (auto _ : state) {
        if (state.range(0) < 2) {
            if (n++ % 2 == 0)
                host.keyDown({'x', "x", 0});
            else
                host.keyDown({platform::Keysym::backspace, {}, 0});
        }
        draw();
    }
    state.counters["characters"] = double(app.registry->notes.text->size());
}
BENCHMARK(BM_KeystrokeInALongNoteToTheRedrawnFrame)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

void BM_OneStatsSample(benchmark::State& state) {
    platform::ManualRunLoop loop{1'797'336'000};
    SystemStats stats(loop);
    stats.appeared();
    for (auto _ : state) loop.advance(SystemStats::interval);
    stats.disappeared();
}
BENCHMARK(BM_OneStatsSample)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace pelko
