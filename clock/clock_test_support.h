// Shared set-up of the clock tests: a manual loop, an in-memory store and a pinned zone.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "clock/clock_state.h"
#include "platform/defaults.h"
#include "platform/memory/memory_system_time_events.h"
#include "platform/run_loop.h"
#include "platform/testing/test_env.h"

namespace pelko::clock_testing {

// 2026-12-15 12:00 UTC, a Tuesday; noon in London.
inline constexpr Date tuesdayNoon = 1'797'336'000;

inline platform::TimeZone zone(const char* id) { return *platform::TimeZone::named(id); }

struct ClockFixture {
    testing::ScopedEnv tz{"TZ", "Europe/London"};
    platform::ManualRunLoop loop{tuesdayNoon};
    std::unique_ptr<platform::Defaults> defaults = platform::Defaults::inMemory();
    platform::MemorySystemTimeEvents events;
    std::vector<std::string> log;

    std::unique_ptr<ClockState> makeClock(ClockState::StartsLive live = ClockState::StartsLive::no) {
        auto clock = std::make_unique<ClockState>(loop, *defaults, live, &events);
        clock->onTimerDone = [this](const ClockState::ClockTimer& t) { log.push_back("timer " + std::to_string(int64_t(t.duration))); };
        clock->onAlarm = [this](const ClockState::Alarm& a) { log.push_back("alarm " + std::to_string(a.id)); };
        return clock;
    }

    // A wall-clock time in London on the given day of December 2026.
    static Date london(int day, int hour, int minute) { return zone("Europe/London").date(2026, 12, day, hour, minute); }
};

}  // namespace pelko::clock_testing
