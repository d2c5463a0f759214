// The calendar's poll over the user's folders: 2 000 items in 20 calendars, one in ten a
// weekly repeat. Once read, a poll (the agenda for the upcoming event and the alert window)
// filters kept occurrences (goal ≤ 1 ms); after one file changes, the change watch has its
// calendar looked over again, that file alone parsed, and the poll run (goal ≤ 10 ms).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "core/settings.h"
#include "moments/calendar_reminders.h"
#include "platform/defaults.h"
#include "platform/linux/vdir_event_store.h"
#include "platform/run_loop.h"
#include "platform/time_zone.h"

namespace {

namespace fs = std::filesystem;
using namespace pelko;

constexpr Date kNow = 1'797'336'000;  // a Monday noon

struct Scratch {
    fs::path path = fs::temp_directory_path() / ("pelko-calendar-bench-" + std::to_string(::getpid()));
    Scratch() { fs::create_directories(path); }
    ~Scratch() { fs::remove_all(path); }
};

std::string stamp(Date date) {
    auto c = platform::TimeZone::utc().civil(date);
    char text[32];
    std::snprintf(text, sizeof text, "%04d%02d%02dT%02d%02d%02dZ", c.year, c.month, c.day, c.hour, c.minute,
                  int(c.second));
    return text;
}

std::string item(int n, int version = 0) {
    // Spread over two weeks either side of now, so the agenda holds a few dozen.
    Date start = kNow + (n % 700 - 350) * 3600.0 + version * 60;
    std::string text = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//bench//EN\r\nBEGIN:VEVENT\r\nUID:item-" +
                       std::to_string(n) + "\r\nSUMMARY:Item " + std::to_string(n) + "\r\nDTSTART:" + stamp(start) +
                       "\r\nDURATION:PT45M\r\nLOCATION:Room " + std::to_string(n % 9) +
                       "\r\nDESCRIPTION:Notes with a link https://example.com/" + std::to_string(n) + "\r\n";
    if (n % 10 == 0) text += "RRULE:FREQ=WEEKLY\r\n";
    return text + "END:VEVENT\r\nEND:VCALENDAR\r\n";
}

struct Calendars {
    Scratch scratch;
    platform::ManualRunLoop loop{kNow};
    std::unique_ptr<platform::Defaults> defaults = platform::Defaults::inMemory();
    Settings settings{*defaults};
    std::unique_ptr<platform::VdirEventStore> store;
    std::unique_ptr<CalendarReminders> calendar;

    Calendars() {
        for (int n = 0; n < 2000; ++n) {
            fs::path folder = scratch.path / ("calendar-" + std::to_string(n % 20));
            fs::create_directories(folder);
            std::ofstream(folder / ("item-" + std::to_string(n) + ".ics")) << item(n);
        }
        platform::RunLoop::setMain(&loop);
        settings.liveExtras = std::set<LiveExtra>{LiveExtra::event};
        platform::VdirEventStore::Options options;
        options.roots = {scratch.path};
        store = std::make_unique<platform::VdirEventStore>(loop, options);
        calendar = std::make_unique<CalendarReminders>(loop, *store, settings);
        calendar->check();
    }
    ~Calendars() { platform::RunLoop::setMain(nullptr); }
};

void CalendarPollCached(benchmark::State& state) {
    setenv("TZ", "Europe/London", 1);
    Calendars c;
    size_t parsed = c.store->parseCount();
    for (auto _ : state) {
        c.calendar->check();
        benchmark::DoNotOptimize(c.calendar->upcoming.get());
    }
    state.counters["agenda"] = double(c.calendar->agenda(kNow).size());
    if (c.store->parseCount() != parsed) state.SkipWithError("a poll parsed a file again");
}
BENCHMARK(CalendarPollCached)->Unit(benchmark::kMicrosecond);

void CalendarPollAfterOneFileChanged(benchmark::State& state) {
    setenv("TZ", "Europe/London", 1);
    Calendars c;
    fs::path changed = c.scratch.path / "calendar-7" / "item-7.ics";
    int version = 0;
    for (auto _ : state) {
        std::ofstream(changed) << item(7, ++version);
        // The change watch hears it; once quiet, the calendar is read again and the poll runs.
        c.loop.runUntilIdle();
        c.loop.advance(1);
    }
    state.counters["parses"] = double(c.store->parseCount());
}
BENCHMARK(CalendarPollAfterOneFileChanged)->Unit(benchmark::kMillisecond);

}  // namespace
