// The calendar's poll over the desktop's calendar service (EDS's own services on a private
// bus): 2 000 events in four calendars, one in ten a weekly repeat. Once the views have filled
// the cache, a poll (the agenda for the upcoming event and the alert window) asks the service
// nothing. Spread over two weeks either side of now, as the folders' benchmark has them (goal
// ≤ 1 ms); all 2 000 in today's and tomorrow's agenda, the most a day can hold. /1 is the store's
// part of a poll alone.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>

#include "core/settings.h"
#include "moments/calendar_reminders.h"
#include "platform/defaults.h"
#include "platform/linux/desktop_calendars.h"
#include "platform/linux/eds_calendar_service.h"
#include "platform/linux/vdir.h"
#include "platform/run_loop.h"
#include "platform/testing/private_eds.h"
#include "platform/time_zone.h"

namespace {

namespace fs = std::filesystem;
using namespace pelko;

std::string stamp(Date date) {
    auto c = platform::TimeZone::utc().civil(date);
    char text[32];
    std::snprintf(text, sizeof text, "%04d%02d%02dT%02d%02d%02dZ", c.year, c.month, c.day, c.hour, c.minute,
                  int(c.second));
    return text;
}

// The services' data in folders of the benchmark's own, never the user's.
struct Scratch {
    fs::path path = fs::temp_directory_path() / ("pelko-eds-bench-" + std::to_string(::getpid()));
    Scratch() {
        for (const char* name : {"config", "data", "cache", "state", "runtime", "home"})
            fs::create_directories(path / name);
        fs::permissions(path / "runtime", fs::perms::owner_all);
        setenv("XDG_CONFIG_HOME", (path / "config").c_str(), 1);
        setenv("XDG_DATA_HOME", (path / "data").c_str(), 1);
        setenv("XDG_CACHE_HOME", (path / "cache").c_str(), 1);
        setenv("XDG_STATE_HOME", (path / "state").c_str(), 1);
        setenv("XDG_RUNTIME_DIR", (path / "runtime").c_str(), 1);
        setenv("HOME", (path / "home").c_str(), 1);
        setenv("TZ", "Europe/London", 1);
    }
    ~Scratch() {
        std::error_code ec;
        fs::remove_all(path, ec);
    }
};

Scratch& scratch() {
    static Scratch s;
    return s;
}

// The store as the program has it over EDS's services (no calendar folder), on a manual loop
// whose waits turn GLib's context; the tests' writer waits on the same loop.
struct EdsStore {
    testing::PrivateEds& eds = testing::PrivateEds::shared();
    platform::ManualRunLoop loop;
    platform::DesktopCalendarService service{
        loop, {}, [](platform::CalendarService::Options o) { return platform::makeEdsCalendarService(std::move(o)); }};
    std::unique_ptr<platform::DesktopEventStore> store;

    explicit EdsStore(Date now) : loop(now) {
        platform::RunLoop::setMain(&loop);
        platform::VdirEventStore::Options none;
        none.roots = {scratch().path / "no-folders"};
        store = std::make_unique<platform::DesktopEventStore>(loop, service, none);
        service.start();
        eds.turn = [this](const std::function<bool()>& done) { loop.waitForPosts(done, 30); };
    }
    ~EdsStore() {
        eds.turn = nullptr;
        platform::RunLoop::setMain(nullptr);
    }
};

void CalendarPollCachedFromEds(benchmark::State& state) {
    scratch();
    auto& eds = testing::PrivateEds::shared();
    if (!eds.isRunning()) {
        state.SkipWithError("EDS did not start");
        return;
    }
    bool crowded = state.range(1) == 1;
    Date now = double(std::time(nullptr));
    for (int c = 0; c < 4; ++c) {
        std::string uid = std::string(crowded ? "crowded-" : "spread-") + std::to_string(c);
        eds.addCalendar(uid, "Calendar " + std::to_string(c), "#3366cc");
        std::string all = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nMETHOD:PUBLISH\r\n";
        for (int n = c; n < 2000; n += 4) {
            all += "BEGIN:VEVENT\r\nUID:" + uid + "-item-" + std::to_string(n) +
                   "\r\nDTSTAMP:20260101T000000Z\r\nSUMMARY:Item " + std::to_string(n) +
                   "\r\nDTSTART:" + stamp(crowded ? now + 600 + n * 40.0 : now + (n % 700 - 350) * 3600.0) +
                   "\r\nDURATION:PT45M\r\nLOCATION:Room " + std::to_string(n % 9) +
                   "\r\nDESCRIPTION:Notes with a link https://example.com/" + std::to_string(n) + "\r\n" +
                   (n % 10 == 0 ? "RRULE:FREQ=WEEKLY\r\n" : "") + "END:VEVENT\r\n";
        }
        eds.put(uid, all + "END:VCALENDAR\r\n");
    }
    EdsStore e(now);
    auto& loop = e.loop;
    auto& store = *e.store;
    auto defaults = platform::Defaults::inMemory();
    Settings settings{*defaults};
    settings.liveExtras = std::set<LiveExtra>{LiveExtra::event};
    CalendarReminders calendar(loop, store, settings);
    // Filled once the views have answered: nothing more for two seconds.
    int changes = 0;
    auto counting = store.changed.subscribe([&] { ++changes; });
    bool filled = false;
    for (int seen = -1; seen != changes;) {
        seen = changes;
        loop.waitForPosts([&] { return changes != seen; }, 2);
        filled = !store.events(now - 2 * 86'400, now + 2 * 86'400).empty();
    }
    if (!filled) {
        state.SkipWithError("the views did not fill the cache");
        return;
    }
    calendar.check();
    if (state.range(0) == 0) {  // the whole poll
        for (auto _ : state) {
            calendar.check();
            benchmark::DoNotOptimize(calendar.upcoming.get());
        }
    } else {
        // The store's part alone: the two questions a poll asks of it (the alert's five minutes
        // and the upcoming event's fifteen).
        for (auto _ : state) {
            benchmark::DoNotOptimize(store.events(now, now + 300));
            benchmark::DoNotOptimize(store.events(now, now + 901));
        }
    }
    state.counters["agenda"] = double(calendar.agenda(now).size());
}
BENCHMARK(CalendarPollCachedFromEds)
    ->ArgsProduct({{0, 1}, {0, 1}})
    ->ArgNames({"storeOnly", "crowded"})
    ->Unit(benchmark::kMicrosecond);

// From an event written through libecal by another program to the store's change notice on the
// loop, with the calendar in hand (goal ≤ 1 s: the backend gathers its notices for a third of
// a second).
void NoticeOfAChangedEvent(benchmark::State& state) {
    scratch();
    auto& eds = testing::PrivateEds::shared();
    if (!eds.isRunning()) {
        state.SkipWithError("EDS did not start");
        return;
    }
    eds.clear("system-calendar");
    Date now = double(std::time(nullptr));
    EdsStore e(now);
    auto& loop = e.loop;
    auto& store = *e.store;
    auto& service = e.service;
    loop.waitForPosts([&] { return service.eventState() != platform::CalendarService::State::starting; }, 30);
    int changes = 0;
    auto counting = store.changed.subscribe([&] { ++changes; });
    int version = 0;
    for (auto _ : state) {
        int seen = changes;
        ++version;
        eds.put("system-calendar",
                "BEGIN:VEVENT\r\nUID:notice\r\nDTSTAMP:20260101T000000Z\r\nDTSTART:" + stamp(now + 600 + version * 60) +
                    "\r\nDURATION:PT30M\r\nSUMMARY:Version " + std::to_string(version) + "\r\nEND:VEVENT\r\n");
        if (!loop.waitForPosts([&] { return changes > seen; }, 10)) state.SkipWithError("no notice in 10 s");
    }
}
BENCHMARK(NoticeOfAChangedEvent)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

}  // namespace
