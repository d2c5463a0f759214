// The tool add-ons' hot paths.
//
// A typed sum read (argument 0: "128 + 15% of 80", 1: a 1 MB sum of 500 000 terms). Goal for
// the typed one: under 20 µs, so the live answer costs nothing per keystroke.
// One frame of the teleprompter's roll: the open notch on the teleprompter page while a
// 700-word script reads, built, laid out and drawn at 760 × 340 points, scale 2. The roll
// redraws up to 60 times a second, so the goal is under 4 ms.
#include <benchmark/benchmark.h>

#include "app/notch_root_view.h"
#include "app_environment.h"
#include "more_addons/sum.h"
#include "platform/ui/offscreen_host.h"

namespace pelko {
namespace {

void BM_ReadASum(benchmark::State& state) {
    std::string text = "128 + 15% of 80";
    if (state.range(0) == 1) {
        text.clear();
        while (text.size() < 1'000'000) text += "1+";
        text += "1";
    }
    for (auto _ : state) benchmark::DoNotOptimize(Sum::evaluate(text, "."));
}
BENCHMARK(BM_ReadASum)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_TeleprompterRollFrame(benchmark::State& state) {
    bench::AppEnvironment app;
    app.settings->addOns = std::set<AddOn>{AddOn::teleprompter};
    auto& prompter = app.registry->teleprompter;
    prompter.isDemo = true;
    std::string script;
    for (int i = 0; i < 50; ++i) script += "Hello, and thank you all for coming. Today I want to show you something. ";
    prompter.script = script;
    prompter.start(app.loop.now());
    auto vm = std::make_shared<NotchViewModel>();
    vm->isOpen = true;
    vm->page = NotchPage::teleprompter;
    ui::OffscreenHost host(2, {}, &app.loop);
    ui::Bitmap frame(1520, 680, 2);
    for (auto _ : state) {
        app.loop.advance(1.0 / 60);
        if (prompter.progress(app.loop.now()) > 0.9) prompter.start(app.loop.now());  // keep reading
        host.renderInto(frame, NotchRootView::body(vm, app.loop.now()), {760, 340});
    }
    prompter.stop();
}
BENCHMARK(BM_TeleprompterRollFrame)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace pelko
