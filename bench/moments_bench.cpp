// The moments engine: one tick (the scene of now, call tracking, the six rules) over a running
// calendar whose agenda holds 2 000 items of today and tomorrow, a fifth of them video calls
// and a fifth at a street address, while a call goes on (goal ≤ 0.5 ms: it runs every 5 s on
// the main loop). The calendar reads its store again at its own poll, not on every tick.
#include <benchmark/benchmark.h>

#include "core/settings.h"
#include "moments/calendar_reminders.h"
#include "moments/moments.h"
#include "platform/defaults.h"
#include "platform/event_store.h"
#include "platform/input_idle.h"
#include "platform/run_loop.h"

namespace {

using namespace pelko;

constexpr Date kNow = 1'797'336'000;  // a Monday noon

void BM_MomentsTick(benchmark::State& state) {
    platform::ManualRunLoop loop{kNow};
    platform::RunLoop::setMain(&loop);
    auto defaults = platform::Defaults::inMemory();
    Settings settings(*defaults);
    Settings::setShared(&settings);
    platform::MemoryInputIdle idle(loop);
    platform::InputIdle::setShared(&idle);
    platform::MemoryEventStore store;
    store.access = platform::CalendarAccess::fullAccess;
    for (int n = 0; n < 2000; ++n) {
        platform::CalendarEvent e;
        e.identifier = "item-" + std::to_string(n);
        e.title = "Item " + std::to_string(n);
        e.start = kNow + 900 + n * 40.0;  // from a quarter of an hour on, through tomorrow
        e.end = e.start + 1800;
        if (n % 5 == 0) e.url = "https://us02web.zoom.us/j/" + std::to_string(n);
        if (n % 5 == 1) e.location = std::to_string(n) + " Harbour Road, Howth";
        if (n % 5 == 2) e.location = "Room " + std::to_string(n % 9);
        store.items.push_back(e);
    }
    CalendarReminders calendar(loop, store, settings);
    CalendarReminders::setLive(&calendar);
    calendar.check();

    Moments engine(loop);
    engine.currentCall = [] { return Moments::Scene::Call{"us.zoom.Zoom", kNow - 600}; };
    for (auto _ : state) engine.look();
    state.counters["agenda"] = double(calendar.agenda(kNow).size());

    CalendarReminders::setLive(nullptr);
    platform::InputIdle::setShared(nullptr);
    Settings::setShared(nullptr);
    platform::RunLoop::setMain(nullptr);
}
BENCHMARK(BM_MomentsTick)->Unit(benchmark::kMicrosecond);

}  // namespace
