/*
 * Checks what a clock makes of the values it finds in the defaults store, and what it writes back.
 * The first tests put records under the "clock." keys and then build a clock, because stored
 * values are read when it is built. The last ones also go the other way, through the clock's own
 * calls, and look at the record or at a second clock built on the same store.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "clock/clock_state.h"
#include "clock/clock_test_support.h"

namespace pelko {
namespace {

using clock_testing::ClockFixture;
using clock_testing::tuesdayNoon;
using platform::DateValue;
using platform::PropertyArray;
using platform::PropertyDictionary;

class ClockPersistenceTest : public ::testing::Test, public ClockFixture {};

TEST_F(ClockPersistenceTest, LastTimerLengthGivesChosenMinutes) {
    // The expected minutes are the length divided by 60: 150 seconds are 2.5 minutes and give 3,
    // 29 seconds still give 1, and 100000 seconds, about 1667 minutes, stop at 1440, a full day. A
    // stored 0.5 is below one second, so 300 and 5 take its place.
    struct Case { double stored; double length; int minutes; };
    const Case cases[] = {{0.5, 300, 5}, {90, 90, 2}, {150, 150, 3}, {29, 29, 1}, {100000, 100000, 1440}, {HUGE_VAL, HUGE_VAL, 1440}};
    for (const auto& c : cases) {
        defaults->set("clock.lastTimerLength", c.stored);
        auto clock = makeClock();
        EXPECT_EQ(clock->lastTimerLength, c.length) << c.stored;
        EXPECT_EQ(clock->chosenMinutes.get(), c.minutes) << c.stored;
    }
}

TEST_F(ClockPersistenceTest, AlarmRecordsFillMissingFields) {
    defaults->set("clock.alarms", PropertyArray{
        PropertyDictionary{{"id", 2}, {"hour", 7}, {"minute", 30}},
        PropertyDictionary{{"id", 1}, {"hour", 6}, {"minute", 45}, {"repeat", 31}, {"on", false}, {"title", "Gym"}},
        PropertyDictionary{{"hour", 5}, {"minute", 0}},  // no id: left out
    });
    auto clock = makeClock();
    const auto& list = clock->alarms.get();
    // Sorted by hour and minute, the 6:45 record with id 1 comes before the 7:30 one, though it
    // was stored second.
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].id, 1);
    EXPECT_FALSE(list[0].enabled);
    EXPECT_EQ(list[0].title, "Gym");
    EXPECT_EQ(list[1].id, 2);
    EXPECT_TRUE(list[1].enabled);
    EXPECT_EQ(list[1].repeatDays, 0);
    // 7:30 has already passed at Tuesday noon, so the next ring falls on the 16th.
    EXPECT_DOUBLE_EQ(list[1].next, london(16, 7, 30));
}

TEST_F(ClockPersistenceTest, OneBadAlarmElementEmptiesTheList) {
    // A dictionary without an id costs only itself, but an element that is no dictionary discards
    // the whole array, the valid first alarm included.
    defaults->set("clock.alarms", PropertyArray{PropertyDictionary{{"id", 1}, {"hour", 7}, {"minute", 0}}, "oops"});
    EXPECT_TRUE(makeClock()->alarms->empty());
}

TEST_F(ClockPersistenceTest, SnoozeMovesNextOnlyWhileAhead) {
    defaults->set("clock.alarms", PropertyArray{
        PropertyDictionary{{"id", 1}, {"hour", 7}, {"minute", 0}, {"snooze", DateValue{tuesdayNoon + 60}}},
        PropertyDictionary{{"id", 2}, {"hour", 8}, {"minute", 0}, {"snooze", DateValue{tuesdayNoon - 60}}}});
    auto clock = makeClock();
    // A snooze still ahead wins over the regular 7:00 ring of the next day because it is earlier.
    EXPECT_DOUBLE_EQ(clock->alarms.get()[0].next, tuesdayNoon + 60);
    EXPECT_DOUBLE_EQ(clock->alarms.get()[1].next, london(16, 8, 0));
    // A snooze that has passed no longer moves the ring, yet it stays in the record until a ring
    // or an update clears it.
    EXPECT_TRUE(clock->alarms.get()[1].snoozedUntil);
}

TEST_F(ClockPersistenceTest, RunningStopwatchWithoutStartLoadsStopped) {
    defaults->set("clock.stopwatch", PropertyDictionary{{"state", "running"}, {"banked", 12}});
    auto clock = makeClock();
    EXPECT_EQ(clock->stopwatch->state, ClockState::Stopwatch::State::stopped);
    EXPECT_DOUBLE_EQ(clock->stopwatchElapsed(tuesdayNoon), 12);
}

TEST_F(ClockPersistenceTest, CitiesEmptyMissingOrUnknown) {
    defaults->set("clock.cities", PropertyArray{});
    EXPECT_TRUE(makeClock()->worldCities->empty());
    defaults->remove("clock.cities");
    EXPECT_EQ(makeClock()->worldCities->size(), 3u);
    defaults->set("clock.cities", PropertyArray{PropertyDictionary{{"name", "Base"}, {"zone", "Mars/Base"}},
                                                PropertyDictionary{{"name", "Cork"}, {"zone", "Europe/Dublin"}}});
    auto clock = makeClock();
    ASSERT_EQ(clock->worldCities->size(), 1u);
    EXPECT_EQ(clock->worldCities->front().id, "Cork@Europe/Dublin");
    defaults->set("clock.cities", PropertyArray{PropertyDictionary{{"name", "Cork"}, {"zone", 3}}});
    EXPECT_EQ(makeClock()->worldCities->size(), 3u);  // not text to text: the defaults
}

TEST_F(ClockPersistenceTest, TimerRecords) {
    auto clock = makeClock();
    clock->startTimer(100, tuesdayNoon);
    clock->pauseTimer(tuesdayNoon + 40);
    auto record = *defaults->dictionaryForKey("clock.timer");
    EXPECT_EQ(record.count("end"), 0u);
    EXPECT_EQ(record.at("left"), platform::PropertyValue(60.0));
    EXPECT_EQ(record.at("duration"), platform::PropertyValue(100.0));
    clock->cancelTimer();
    EXPECT_FALSE(defaults->hasStoredValue("clock.timer"));

    defaults->set("clock.timer", PropertyDictionary{{"duration", 90}});
    auto reloaded = makeClock();
    EXPECT_FALSE(reloaded->timerRunning());
    // With neither an end nor a remainder stored, the timer counts as paused with its full
    // duration left.
    EXPECT_DOUBLE_EQ(reloaded->timerRemaining(tuesdayNoon), 90);
}

TEST_F(ClockPersistenceTest, SaveAndLoadKeepEverything) {
    auto clock = makeClock();
    clock->startTimer(600, tuesdayNoon);
    clock->addAlarm(12, 30, std::string("Lunch"), ClockState::everyDay, tuesdayNoon);
    clock->addAlarm(7, 0, std::nullopt, 0, tuesdayNoon);
    clock->snooze(1, tuesdayNoon);
    clock->startOrStopStopwatch(tuesdayNoon - 30);
    clock->lapOrReset(tuesdayNoon - 10);
    clock->addCity("Cork", clock_testing::zone("Europe/Dublin"));

    // The first clock is still alive here, so the second can only find what was saved as the
    // changes were made.
    auto again = makeClock();
    EXPECT_EQ(again->timer.get(), clock->timer.get());
    EXPECT_EQ(again->lastTimerLength, 600);
    // startTimer leaves the first clock's chosenMinutes at 5, so this 10 is worked out from the
    // 600 stored seconds.
    EXPECT_EQ(again->chosenMinutes.get(), 10);
    EXPECT_EQ(again->alarms.get(), clock->alarms.get());
    EXPECT_EQ(again->stopwatch.get(), clock->stopwatch.get());
    EXPECT_EQ(again->worldCities.get(), clock->worldCities.get());
}

}  // namespace
}  // namespace pelko
