/*
 * Checks the clock by handing it chosen times instead of waiting for them. Nearly all cases count
 * in seconds from t0, a Monday noon, and call check at the moment of interest; the callbacks
 * append to a log, and the log shows what rang and in which order. The steps in testClock build on
 * each other, since alarms, cities and log entries carry over, so moving one changes what later
 * checks expect. Only the last timer there runs in real time, on the run loop.
 */
#include "selftest/clock_cases.h"

#include <string>
#include <vector>

#include "clock/city_catalogue.h"
#include "clock/clock_state.h"
#include "platform/defaults.h"
#include "platform/run_loop.h"
#include "platform/time_zone.h"
#include "platform/uuid.h"

namespace pelko {

namespace {

using platform::TimeZone;

// An unknown name falls back to UTC, so it would show up as a wrong offset in a check.
TimeZone zone(const char* id) {
    // The identifiers here are fixed and known to every tz database.
    return TimeZone::named(id).value_or(TimeZone::utc());
}

}  // namespace

Date referenceNoon(Date moment) {
    // Weekdays count from Sunday as 1, so 2 is Monday.
    return platform::calendar::nextWeekdayTime(moment, 2, 12, 0, TimeZone::current());
}

void testWorldOffsets(const Check& check) {
    constexpr Date at = 1'797'336'000;  // 2026-12-15 12:00 UTC
    auto dublin = zone("Europe/Dublin");
    auto offset = [&](const char* city, const TimeZone& from) { return ClockState::offsetText(zone(city), from, at); };
    // In mid-December Dublin is on UTC, so its noon is 21:00 in Tokyo, still the same date, but
    // 01:00 the next day in Auckland, 13 hours ahead.
    check("world offset ahead", offset("Asia/Tokyo", dublin) == "Today, +9 hrs");
    check("world offset behind", offset("America/New_York", dublin) == "Today, \u22125 hrs");
    check("world offset half hour", offset("Asia/Kolkata", dublin) == "Today, +5:30");
    check("world offset tomorrow", offset("Pacific/Auckland", dublin) == "Tomorrow, +13 hrs");
    check("world offset same", offset("Europe/London", dublin) == "Today, same time");
    std::string yesterday = offset("Pacific/Honolulu", zone("Asia/Tokyo"));
    check("world offset yesterday", yesterday == "Today, \u221219 hrs" || yesterday == "Yesterday, \u221219 hrs");
}

void testAlarmDates(const Check& check, platform::RunLoop& loop) {
    auto here = TimeZone::current();
    Date t0 = referenceNoon(loop.now());
    Date friday = t0 + 4 * 86400;
    // The days are bits from Monday as 1 to Sunday as 64, so 31 is Monday to Friday. At noon on
    // Friday 7:30 has passed and the weekend isn't in the mask, so the answer is Monday.
    auto weekday = ClockState::nextOccurrence(7, 30, 31, friday);
    check("weekday alarm skips weekend", here.civil(weekday).weekday == 2 && here.civil(weekday).hour == 7);
    // No day bits means a one-off alarm, which takes the next time the clock reads 23:59, here
    // later the same day.
    check("one-off alarm is today", platform::calendar::sameDay(ClockState::nextOccurrence(23, 59, 0, t0), t0, here));
    check("sunday alarm", here.civil(ClockState::nextOccurrence(9, 0, 64, t0)).weekday == 1);
}

void testClock(const Check& check, platform::RunLoop& loop) {
    // A private suite that is never written to disk, so the user's clock is never touched.
    auto defaults = platform::Defaults::inMemory("pelko.selftest." + Uuid::make().text());
    std::vector<std::string> log;
    ClockState clock{loop, *defaults, ClockState::StartsLive::no};
    clock.onTimerDone = [&log](const ClockState::ClockTimer& t) { log.push_back("timer " + std::to_string(int64_t(t.duration))); };
    clock.onAlarm = [&log](const ClockState::Alarm& a) { log.push_back("alarm " + std::to_string(a.id)); };
    using Log = std::vector<std::string>;

    Date t0 = referenceNoon(loop.now());
    auto names = [](const std::vector<ClockState::WorldCity>& cities) {
        std::vector<std::string> out;
        for (const auto& c : cities) out.push_back(c.name);
        return out;
    };
    // The pointer leads into the clock's own list, so it is looked up again for each check and not
    // kept across changes.
    auto alarm = [&clock](int64_t id) -> const ClockState::Alarm* {
        for (const auto& a : clock.alarms.get())
            if (a.id == id) return &a;
        return nullptr;
    };

    check("clock starts with cities", names(clock.worldCities) == std::vector<std::string>{"London", "New York", "Tokyo"});

    clock.startTimer(300, t0);
    check("timer counts down", clock.timerRunning() && clock.timerRemaining(t0 + 100) == 200);

    clock.pauseTimer(t0 + 100);
    check("timer pauses", !clock.timerRunning() && clock.timerActive() && clock.timerRemaining(t0 + 900) == 200);

    // 200 seconds were left at the pause, so resuming at t0 + 1000 moves the end to t0 + 1200; the
    // checks fall just before and just after it.
    clock.resumeTimer(t0 + 1000);
    clock.check(t0 + 1199);
    check("timer not early", log.empty() && clock.timerActive());

    clock.check(t0 + 1200.5);
    check("timer rings once", log == Log{"timer 300"} && !clock.timerActive());

    clock.startTimer(60, t0);
    clock.cancelTimer();
    clock.check(t0 + 120);
    check("cancelled timer is silent", log == Log{"timer 300"});

    clock.startTimer(60, t0);
    // The timer ended at t0 + 60, but the clock first looks almost two hours later, as after a
    // long sleep. It must be cleared without ringing.
    clock.check(t0 + 7200);
    check("stale timer is cleared quietly", log == Log{"timer 300"} && !clock.timerActive());
    log.clear();

    clock.startOrStopStopwatch(t0);
    // Presses at 10 and 25 seconds give laps of 10 and 15, kept newest first. Stopping at 30
    // freezes the total, so asking at 99 still gives 30.
    clock.lapOrReset(t0 + 10);
    clock.lapOrReset(t0 + 25);
    clock.startOrStopStopwatch(t0 + 30);
    check("stopwatch laps", clock.stopwatch->laps == std::vector<double>{15, 10} && clock.stopwatchElapsed(t0 + 99) == 30);

    // The 70 seconds spent stopped don't count: 30 before the stop plus 5 after it make 35.
    clock.startOrStopStopwatch(t0 + 100);
    check("stopwatch resumes", clock.stopwatchElapsed(t0 + 105) == 35);

    // The same button laps while running and resets while stopped, so the stopwatch has to be
    // stopped first.
    clock.startOrStopStopwatch(t0 + 105);
    clock.lapOrReset(t0 + 106);
    check("stopwatch resets", clock.stopwatch.get() == ClockState::Stopwatch{});

    // The later alarm is added first to show that the list is sorted by time. Counted from noon, b
    // is due at t0 + 1800 every day and a at t0 + 3600 once.
    int64_t a = clock.addAlarm(13, 0, std::nullopt, 0, t0);
    int64_t b = clock.addAlarm(12, 30, std::string("Lunch"), 127, t0);
    bool ordered = clock.alarms->size() == 2 && clock.alarms.get()[0].id == b && clock.alarms.get()[1].id == a;
    check("alarms in time order", ordered && clock.nextAlarm() && clock.nextAlarm()->id == b);

    std::string ringA = "alarm " + std::to_string(a);
    std::string ringB = "alarm " + std::to_string(b);
    clock.check(t0 + 1740);
    check("alarm not early", log.empty());

    clock.check(t0 + 1801);
    check("repeating alarm rings and stays on",
          log == Log{ringB} && alarm(b) && alarm(b)->enabled && clock.nextAlarm() && clock.nextAlarm()->id == a);

    clock.snooze(b, t0 + 1805);
    // This is 541 seconds after the snooze and still well before alarm a at t0 + 3600, so a second
    // ring can only be b's.
    clock.check(t0 + 2346);
    check("snoozed alarm rings again", log == (Log{ringB, ringB}));

    clock.check(t0 + 3601);
    check("one-off alarm rings then turns off", !log.empty() && log.back() == ringA && alarm(a) && !alarm(a)->enabled);

    // The log now holds three rings: b, b snoozed, and a. The next check is at 12:30:01 on
    // Tuesday, when b would have been due, and must add none.
    clock.setAlarm(b, false, t0 + 10800);
    clock.check(t0 + 88201);
    check("alarm switched off is silent", log.size() == 3);

    // Switched on at 13:00 on Tuesday, b is next due at 12:30 on Wednesday. The clock looks only
    // at 15:00 that day, too late to ring, but the alarm must stay on for the days after.
    clock.setAlarm(b, true, t0 + 90000);
    clock.check(t0 + 183600);
    check("alarm missed while asleep is skipped", log.size() == 3 && alarm(b) && alarm(b)->enabled);

    // The second add changes nothing. Dublin starts fourth, so -3 brings it to the front, and -1
    // from there must leave it in place.
    clock.addCity("Dublin", zone("Europe/Dublin"));
    clock.addCity("Dublin", zone("Europe/Dublin"));
    clock.moveCity("Dublin@Europe/Dublin", -3);
    clock.moveCity("Dublin@Europe/Dublin", -1);
    clock.removeCity("Tokyo@Asia/Tokyo");
    check("cities add, move, remove", names(clock.worldCities) == std::vector<std::string>{"Dublin", "London", "New York"});

    clock.startTimer(600, t0);
    {
        // A second clock on the same suite stands in for a restart. The first is still alive, so
        // whatever the second finds was saved as it changed and not at shutdown.
        ClockState second{loop, *defaults, ClockState::StartsLive::no};
        std::vector<int64_t> firstIds, secondIds;
        for (const auto& x : clock.alarms.get()) firstIds.push_back(x.id);
        const ClockState::Alarm* secondB = nullptr;
        for (const auto& x : second.alarms.get()) {
            secondIds.push_back(x.id);
            if (x.id == b) secondB = &x;
        }
        bool remembered = second.worldCities.get() == clock.worldCities.get() && secondIds == firstIds && secondB &&
                          secondB->title == "Lunch" && second.timer.get() && second.timer.get()->duration == 600;
        check("clock is remembered", remembered);
    }

    clock.cancelTimer();
    log.clear();
    // Nothing calls check here: the clock has to wake itself through the run loop, with 0.6
    // seconds to spare.
    clock.startTimer(1, loop.now());
    loop.runUntil(loop.now() + 1.6);
    check("timer rings on time, unprompted", log == Log{"timer 1"} && !clock.timerActive());
}

void testCitySearch(const Check& check) {
    auto first = [](const char* query) { return CityCatalogue::search(query, 8); };
    auto dubl = first("dubl");
    check("city search by prefix", !dubl.empty() && dubl[0].name == "Dublin");
    auto sanFran = first("san fran");
    // The city is found by its own name although its zone is named after Los Angeles, so the
    // search can't rely on zone identifiers alone.
    check("city search finds shared zones", !sanFran.empty() && sanFran[0].timeZone.identifier() == "America/Los_Angeles");
    auto brasilia = first("brasilia");
    check("city search ignores accents", !brasilia.empty() && brasilia[0].name == "Brasília");
    // A query of only spaces must find nothing, not every city.
    check("city search empty", first("  ").empty() && first("zzzz").empty());
}

void testTimeFormats(const Check& check) {
    check("format m:ss", ClockState::format(65, false) == "1:05");
    check("format h:mm:ss", ClockState::format(3725, false) == "1:02:05");
    check("format hundredths", ClockState::format(1.25, true) == "0:01.25");
}

}  // namespace pelko
