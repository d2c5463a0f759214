/*
 * Drives a clock through its timer, alarms, stopwatch and demo mode and watches the rings, which
 * arrive in log as "timer 300" or "alarm 1". Time comes in three ways: passed straight to check,
 * which leaves the loop where it is; by advancing the loop, so that the clock's own wake does the
 * work; and through system notices. Clocks made within one test share the store, so a later one
 * loads what an earlier one saved. A clock that starts live needs one run of the loop first, for
 * until then it has loaded nothing.
 */
#include "clock/clock_state.h"

#include <gtest/gtest.h>

#include "clock/clock_test_support.h"

namespace pelko {
namespace {

using clock_testing::ClockFixture;
using clock_testing::tuesdayNoon;
using Log = std::vector<std::string>;

class ClockStateTest : public ::testing::Test, public ClockFixture {};

TEST_F(ClockStateTest, NewClockOnAnEmptyStore) {
    auto clock = makeClock();
    EXPECT_EQ(clock->tab.get(), ClockState::Tab::timer);
    EXPECT_FALSE(clock->timerActive());
    EXPECT_TRUE(clock->alarms->empty());
    EXPECT_EQ(clock->stopwatch.get(), ClockState::Stopwatch{});
    EXPECT_EQ(clock->chosenMinutes.get(), 5);
    EXPECT_EQ(clock->lastTimerLength, 300);
    ASSERT_EQ(clock->worldCities->size(), 3u);
    EXPECT_EQ(clock->worldCities.get()[0].id, "London@Europe/London");
    EXPECT_EQ(clock->worldCities.get()[2].id, "Tokyo@Asia/Tokyo");
}

TEST_F(ClockStateTest, TimerRingsOnceAtItsEnd) {
    auto clock = makeClock();
    clock->startTimer(300, loop.now());
    // Stops 0.1 seconds short of the end, then 0.1 past it: the wake must come neither early nor
    // late.
    loop.advance(299.9);
    EXPECT_TRUE(log.empty());
    loop.advance(0.2);
    EXPECT_EQ(log, Log{"timer 300"});
    EXPECT_FALSE(clock->timerActive());
    loop.advance(3600);
    EXPECT_EQ(log, Log{"timer 300"});
}

TEST_F(ClockStateTest, TimerChecksAroundItsEnd) {
    // The after field is counted from the end of a 60-second timer. The limit of 3600 is
    // exclusive, so 3540 seconds late still rings and 3600 does not; in both cases the timer is
    // removed.
    struct Case { double after; bool rings; bool stays; };
    const Case cases[] = {
        {-1, false, true},       // a second early
        {0, true, false},        // exactly at the end
        {59 * 60, true, false},  // late, but within the hour
        {3600, false, false},    // an hour late: dropped silently
    };
    for (const auto& c : cases) {
        log.clear();
        auto clock = makeClock();
        // Also replaces the timer that the first case left running in the store.
        clock->startTimer(60, tuesdayNoon);
        clock->check(tuesdayNoon + 60 + c.after);
        EXPECT_EQ(log.size(), c.rings ? 1u : 0u) << c.after;
        EXPECT_EQ(clock->timerActive(), c.stays) << c.after;
    }
}

TEST_F(ClockStateTest, PauseKeepsTheRemainderAndResumeRestartsFromIt) {
    auto clock = makeClock();
    clock->startTimer(100, tuesdayNoon);
    clock->pauseTimer(tuesdayNoon + 57.5);
    EXPECT_FALSE(clock->timerRunning());
    EXPECT_TRUE(clock->timerActive());
    // 100 - 57.5 = 42.5 stays the same however late the question is asked, and the resume at 6000
    // then puts the end at 6042.5.
    EXPECT_DOUBLE_EQ(clock->timerRemaining(tuesdayNoon + 5000), 42.5);
    clock->check(tuesdayNoon + 5000);  // a paused timer never rings
    EXPECT_TRUE(log.empty());
    clock->resumeTimer(tuesdayNoon + 6000);
    EXPECT_DOUBLE_EQ(*clock->timer.get()->end, tuesdayNoon + 6042.5);
    EXPECT_DOUBLE_EQ(clock->timerRemaining(tuesdayNoon + 7000), 0);  // past the end, before a check
}

TEST_F(ClockStateTest, ShortTimersAndMissingTimersAreIgnored) {
    auto clock = makeClock();
    clock->startTimer(0.5, tuesdayNoon);
    EXPECT_FALSE(clock->timerActive());
    // A refused start leaves the remembered length alone as well.
    EXPECT_EQ(clock->lastTimerLength, 300);
    clock->pauseTimer(tuesdayNoon);
    clock->resumeTimer(tuesdayNoon);
    EXPECT_FALSE(clock->timerActive());
}

TEST_F(ClockStateTest, AlarmIdsAreTheHighestPlusOne) {
    auto clock = makeClock();
    EXPECT_EQ(clock->addAlarm(7, 0, std::nullopt, 0, tuesdayNoon), 1);
    EXPECT_EQ(clock->addAlarm(8, 0, std::nullopt, 0, tuesdayNoon), 2);
    EXPECT_EQ(clock->addAlarm(9, 0, std::nullopt, 0, tuesdayNoon), 3);
    // With 1 and 2 left the next id is 3 again; once 2 and 3 are gone only 1 remains, which gives
    // 2. Ids are therefore unique among the present alarms, not over time.
    clock->deleteAlarm(3);
    EXPECT_EQ(clock->addAlarm(6, 0, std::nullopt, 0, tuesdayNoon), 3);
    clock->deleteAlarm(2);
    clock->deleteAlarm(3);
    EXPECT_EQ(clock->addAlarm(6, 0, std::nullopt, 0, tuesdayNoon), 2);
}

TEST_F(ClockStateTest, AlarmsStaySortedByTimeThenId) {
    auto clock = makeClock();
    clock->addAlarm(7, 30, std::nullopt, 0, tuesdayNoon);  // 1
    clock->addAlarm(6, 45, std::nullopt, 0, tuesdayNoon);  // 2
    clock->addAlarm(7, 30, std::nullopt, 0, tuesdayNoon);  // 3
    std::vector<int64_t> ids;
    for (auto& a : clock->alarms.get()) ids.push_back(a.id);
    EXPECT_EQ(ids, (std::vector<int64_t>{2, 1, 3}));
}

TEST_F(ClockStateTest, NextOccurrenceFollowsTheCalendar) {
    Date fridayEvening = london(18, 19, 0);
    struct Case { int hour, minute, mask; Date after, expected; };
    // The 15th is a Tuesday, so the 18th is a Friday. Asked at 19:00 exactly, a 19:00 alarm moves
    // to the 19th. Mask 64 has only bit 6, Sunday. Mask 128 lies above the seven day bits, so the
    // search starts at the 16th, finds no match in seven steps and ends on the 23rd.
    const Case cases[] = {
        {7, 0, ClockState::weekdays, fridayEvening, london(21, 7, 0)},  // Monday
        {21, 0, 0, fridayEvening, london(18, 21, 0)},                   // later the same day
        {19, 0, 0, fridayEvening, london(19, 19, 0)},                   // strictly after
        {9, 0, 64, tuesdayNoon, london(20, 9, 0)},                      // Sunday only
        {8, 0, ClockState::weekends, fridayEvening, london(19, 8, 0)},  // Saturday
        {8, 0, 128, tuesdayNoon, london(23, 8, 0)},                     // no weekday bits: 7 days on
    };
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(ClockState::nextOccurrence(c.hour, c.minute, c.mask, c.after), c.expected) << c.hour << ":" << c.mask;
}

// nextOccurrence takes no zone and asks for the current one, so the expected times hold only while
// that is London.
TEST_F(ClockStateTest, NextOccurrenceAcrossDaylightSavingGaps) {
    Date saturday = clock_testing::zone("Europe/London").date(2026, 3, 28, 12, 0);
    // 01:30 does not exist on 29 March 2026 in London: the next existing time is 02:00.
    Date gap = ClockState::nextOccurrence(1, 30, 0, saturday);
    EXPECT_DOUBLE_EQ(gap, clock_testing::zone("Europe/London").date(2026, 3, 29, 2, 0));
}

TEST_F(ClockStateTest, OneOffAlarmRingsThenTurnsOff) {
    auto clock = makeClock();
    auto id = clock->addAlarm(13, 0, std::nullopt, 0, tuesdayNoon);
    clock->check(london(15, 12, 59));
    EXPECT_TRUE(log.empty());
    clock->check(london(15, 13, 0) + 1);
    EXPECT_EQ(log, Log{"alarm " + std::to_string(id)});
    EXPECT_FALSE(clock->alarms.get()[0].enabled);
    // The alarm stays in the list with a next time for tomorrow, but nextAlarm skips it because it
    // is off.
    EXPECT_FALSE(clock->nextAlarm());
}

TEST_F(ClockStateTest, RepeatingAlarmRingsAndMovesOn) {
    auto clock = makeClock();
    clock->addAlarm(13, 0, std::nullopt, ClockState::everyDay, tuesdayNoon);
    clock->check(london(15, 13, 0) + 30);
    EXPECT_EQ(log.size(), 1u);
    ASSERT_TRUE(clock->nextAlarm());
    // Ringing leaves a repeating alarm on, and the first 13:00 after a check at 13:00:30 is that
    // of the 16th.
    EXPECT_DOUBLE_EQ(clock->nextAlarm()->next, london(16, 13, 0));
}

TEST_F(ClockStateTest, AlarmMissedWhileAsleepIsPassedOver) {
    auto clock = makeClock();
    clock->addAlarm(13, 0, std::nullopt, 0, tuesdayNoon);
    clock->check(london(15, 13, 2));
    EXPECT_TRUE(log.empty());
    // 120 seconds late exceeds the 60-second limit, so nothing rings, but the one-off is used up
    // all the same.
    EXPECT_FALSE(clock->alarms.get()[0].enabled);
}

TEST_F(ClockStateTest, SnoozeRingsNineMinutesLater) {
    auto clock = makeClock();
    auto id = clock->addAlarm(7, 0, std::nullopt, ClockState::weekdays, london(15, 6, 0));
    clock->check(london(15, 7, 0));
    // 540 seconds after 7:00 is 7:09, earlier than the regular ring on the 16th, so it becomes the
    // next time.
    clock->snooze(id, london(15, 7, 0));
    EXPECT_DOUBLE_EQ(clock->alarms.get()[0].next, london(15, 7, 9));
    EXPECT_TRUE(clock->alarms.get()[0].enabled);
    clock->check(london(15, 7, 9));
    EXPECT_EQ(log, (Log{"alarm 1", "alarm 1"}));
    EXPECT_FALSE(clock->alarms.get()[0].snoozedUntil);
    EXPECT_DOUBLE_EQ(clock->alarms.get()[0].next, london(16, 7, 0));
}

TEST_F(ClockStateTest, WakeTimerRingsAlarmsUnprompted) {
    auto clock = makeClock();
    clock->addAlarm(12, 30, std::nullopt, 0, loop.now());
    // 12:30 is 1800 seconds after noon; the two steps stop at 1799 and 1801. Nothing here calls
    // check directly, so the ring proves that addAlarm armed the wake.
    loop.advance(1799);
    EXPECT_TRUE(log.empty());
    loop.advance(2);
    EXPECT_EQ(log, Log{"alarm 1"});
}

TEST_F(ClockStateTest, UnknownIdsChangeNothing) {
    auto clock = makeClock();
    clock->addAlarm(7, 0, std::nullopt, 0, tuesdayNoon);
    auto before = clock->alarms.get();
    clock->setAlarm(9, false, tuesdayNoon);
    clock->snooze(9, tuesdayNoon);
    // The whole list is compared afterwards, so an update with a foreign id must neither replace
    // an alarm nor add one.
    clock->updateAlarm(ClockState::Alarm{9, 1, 1, std::nullopt, 0, 0, true, std::nullopt}, tuesdayNoon);
    EXPECT_EQ(clock->alarms.get(), before);
}

TEST_F(ClockStateTest, UpdateClearsTheSnoozeAndBlankTitles) {
    auto clock = makeClock();
    auto id = clock->addAlarm(7, 0, std::string(" Run "), 0, tuesdayNoon);
    clock->snooze(id, tuesdayNoon);
    // This copy still carries the snooze, so the update has to clear it rather than take it over.
    auto alarm = clock->alarms.get()[0];
    alarm.title = " \t ";
    clock->updateAlarm(alarm, tuesdayNoon);
    EXPECT_FALSE(clock->alarms.get()[0].snoozedUntil);
    EXPECT_FALSE(clock->alarms.get()[0].title);
    alarm.title = " Run ";
    clock->updateAlarm(alarm, tuesdayNoon);
    EXPECT_EQ(clock->alarms.get()[0].title, " Run ");
}

TEST_F(ClockStateTest, StopwatchLapsStopsAndResets) {
    auto clock = makeClock();
    Date t = tuesdayNoon;
    clock->startOrStopStopwatch(t);
    clock->lapOrReset(t + 10);
    clock->lapOrReset(t + 25);
    clock->startOrStopStopwatch(t + 30);
    EXPECT_EQ(clock->stopwatch->laps, (std::vector<double>{15, 10}));
    EXPECT_EQ(clock->stopwatch->state, ClockState::Stopwatch::State::stopped);
    clock->startOrStopStopwatch(t + 100);
    // 30 seconds were banked at the stop; the pause until 100 does not count, and 5 more have run
    // since.
    EXPECT_DOUBLE_EQ(clock->stopwatchElapsed(t + 105), 35);
    EXPECT_DOUBLE_EQ(clock->stopwatchElapsed(t + 50), 30);  // never below the banked time
    clock->startOrStopStopwatch(t + 105);
    clock->lapOrReset(t + 106);
    EXPECT_EQ(clock->stopwatch.get(), ClockState::Stopwatch{});
    clock->lapOrReset(t + 107);
    EXPECT_EQ(clock->stopwatch.get(), ClockState::Stopwatch{});
}

TEST_F(ClockStateTest, DemoClockShowsFixedContentAndIgnoresNotices) {
    auto clock = makeClock();
    clock->startTimer(60, loop.now());
    // The second zone is unknown and yields no city, so Paris alone remains.
    clock->showDemo(std::nullopt, std::nullopt, {}, {{"Paris", "Europe/Paris"}, {"Nowhere", "Mars/Base"}});
    EXPECT_FALSE(clock->timerActive());
    EXPECT_EQ(clock->stopwatch.get(), ClockState::Stopwatch{});
    ASSERT_EQ(clock->worldCities->size(), 1u);
    EXPECT_EQ(clock->worldCities.get()[0].id, "Paris@Europe/Paris");
    loop.advance(120);  // the wake timer was stopped
    events.wake();
    EXPECT_TRUE(log.empty());

    clock->showDemo(42, 65, {}, {});
    EXPECT_DOUBLE_EQ(clock->timerRemaining(loop.now()), 42);
    EXPECT_DOUBLE_EQ(clock->stopwatchElapsed(loop.now() + 1), 66);
    EXPECT_EQ(clock->stopwatch->laps, (std::vector<double>{12.74, 8.31}));
    // The 42-second demo timer passes its end here without a ring, since showDemo arms no wake.
    loop.advance(100);
    EXPECT_TRUE(log.empty());
}

TEST_F(ClockStateTest, DemoBeforeTheFirstTurnNeverGoesLive) {
    auto clock = makeClock(ClockState::StartsLive::yes);
    clock->showDemo(std::nullopt, std::nullopt, {}, {});
    // The pending start-up turn would go live here if showDemo had not stopped it.
    loop.runUntilIdle();
    EXPECT_EQ(ClockState::live(), nullptr);
    EXPECT_EQ(events.didWake.subscriberCount(), 0u);
    EXPECT_EQ(events.timeZoneDidChange.subscriberCount(), 0u);
}

TEST_F(ClockStateTest, LiveClockChecksOnWakeAndClockChanges) {
    auto clock = makeClock(ClockState::StartsLive::yes);
    EXPECT_EQ(ClockState::live(), nullptr);
    loop.runUntilIdle();
    EXPECT_EQ(ClockState::live(), clock.get());
    EXPECT_EQ(events.timeZoneDidChange.subscriberCount(), 2u);  // travel, then the check
    clock->startTimer(600, loop.now());
    // The wall clock jumps ahead (the machine slept); the monotonic wake timer has not fired.
    loop.setWallDate(loop.now() + 601);
    events.setClock();
    EXPECT_EQ(log, Log{"timer 600"});
    clock.reset();
    EXPECT_EQ(ClockState::live(), nullptr);
}

TEST_F(ClockStateTest, AlarmsDueWhileNotRunningAreHandledByTheFirstCheck) {
    {
        // Lives only inside this block; the store keeps both alarms after it has gone.
        auto first = makeClock();
        first->addAlarm(12, 30, std::nullopt, 0, tuesdayNoon);          // passes while we are gone
        first->addAlarm(12, 45, std::nullopt, ClockState::everyDay, tuesdayNoon);
    }
    loop.setWallDate(london(15, 13, 0));
    auto clock = makeClock(ClockState::StartsLive::yes);
    loop.runUntilIdle();
    // At 13:00 the alarms are 30 and 15 minutes late, both over the one-minute limit.
    EXPECT_TRUE(log.empty());
    const auto& list = clock->alarms.get();
    ASSERT_EQ(list.size(), 2u);
    EXPECT_FALSE(list[0].enabled);                           // the one-off was switched off
    EXPECT_TRUE(list[1].enabled);
    EXPECT_DOUBLE_EQ(list[1].next, london(16, 12, 45));      // the repeating one moved on
    // Switching off is not deleting: both records are still stored.
    EXPECT_EQ(defaults->object("clock.alarms")->get<platform::PropertyArray>()->size(), 2u);
}

}  // namespace
}  // namespace pelko
