/*
 * Pins down zone lookup, both directions of wall-clock conversion, and the calendar functions,
 * using fixed moments whose offsets are known. The clock-change cases use London in 2026, where
 * spring skips an hour and autumn repeats one. Results depend on the tz database installed on the
 * machine, and the TZ cases restore the variable through ScopedEnv.
 */
#include "platform/time_zone.h"

#include <gtest/gtest.h>

#include "platform/testing/test_env.h"

namespace pelko::platform {
namespace {

// The id must be known: the optional is dereferenced without a check.
TimeZone zone(const char* id) { return *TimeZone::named(id); }

TEST(TimeZoneTest, UnknownIdentifiersNameNoZone) {
    EXPECT_FALSE(TimeZone::named("Nowhere/Atlantis"));
    EXPECT_FALSE(TimeZone::named(""));
    EXPECT_TRUE(TimeZone::named("Asia/Almaty"));
}

TEST(TimeZoneTest, OffsetsComeFromTheSystemDatabase) {
    // 2024-03-01: Almaty moved to +5 that day; older ICU data still says +6.
    EXPECT_EQ(zone("Asia/Almaty").secondsFromGMT(1'719'835'200), 5 * 3600);  // 2024-07-01
    EXPECT_EQ(zone("Asia/Kolkata").secondsFromGMT(1'797'336'000), 19800);
    // December is summer in Chatham, so the standard 12:45 gains an hour.
    EXPECT_EQ(zone("Pacific/Chatham").secondsFromGMT(1'797'336'000), 13 * 3600 + 45 * 60);
    EXPECT_EQ(zone("Europe/London").secondsFromGMT(1'797'336'000), 0);
}

TEST(TimeZoneTest, CivilTimeAndBack) {
    auto paris = zone("Europe/Paris");
    // A quarter second is exact in binary, so the fraction survives the trip through microseconds
    // and back.
    auto c = paris.civil(1'797'336'000.25);  // 2026-12-15 12:00:00.25 UTC, a Tuesday
    EXPECT_EQ(c.year, 2026);
    EXPECT_EQ(c.month, 12);
    EXPECT_EQ(c.day, 15);
    EXPECT_EQ(c.hour, 13);
    EXPECT_EQ(c.minute, 0);
    EXPECT_DOUBLE_EQ(c.second, 0.25);
    EXPECT_EQ(c.weekday, 3);
    EXPECT_DOUBLE_EQ(paris.date(2026, 12, 15, 13, 0, 0.25), 1'797'336'000.25);
    // Fields that run over carry into the next month and year.
    EXPECT_DOUBLE_EQ(paris.date(2026, 12, 32, 13, 0), paris.date(2027, 1, 1, 13, 0));
    EXPECT_DOUBLE_EQ(paris.date(2026, 13, 1, 0, 0), paris.date(2027, 1, 1, 0, 0));
}

TEST(TimeZoneTest, GapsMoveForwardAndRepeatsTakeTheFirst) {
    auto london = zone("Europe/London");
    // 2026-03-29 01:30 does not exist in London: the clocks go from 01:00 to 02:00.
    Date gap = london.date(2026, 3, 29, 1, 30);
    // The gap moves to its end, 02:00, and not to 02:30, which would keep the missing half hour.
    EXPECT_EQ(london.civil(gap).hour, 2);
    EXPECT_EQ(london.civil(gap).minute, 0);
    // 2026-10-25 01:30 happens twice; the first is still in summer time (+1).
    Date twice = london.date(2026, 10, 25, 1, 30);
    // The second 01:30 would report 0 here.
    EXPECT_EQ(london.secondsFromGMT(twice), 3600);
}

TEST(TimeZoneTest, NextTimeIsStrictlyLater) {
    auto tokyo = zone("Asia/Tokyo");
    Date noon = tokyo.date(2026, 12, 15, 12, 0);
    // Noon is not later than itself, so the answer is the next day; 12:01 is still ahead and stays
    // on the same day.
    EXPECT_DOUBLE_EQ(calendar::nextTime(noon, 12, 0, tokyo), tokyo.date(2026, 12, 16, 12, 0));
    EXPECT_DOUBLE_EQ(calendar::nextTime(noon, 12, 1, tokyo), noon + 60);
    EXPECT_DOUBLE_EQ(calendar::nextTime(noon, 11, 59, tokyo), tokyo.date(2026, 12, 16, 11, 59));
    // Monday 2026-12-14 is weekday 2.
    Date monday = calendar::nextWeekdayTime(noon, 2, 12, 0, tokyo);
    // The search starts at Wednesday the 16th, because Tuesday noon is already used up, and steps
    // five days to Monday the 21st.
    EXPECT_DOUBLE_EQ(monday, tokyo.date(2026, 12, 21, 12, 0));
}

TEST(TimeZoneTest, DaysAcrossADaylightSavingChange) {
    auto london = zone("Europe/London");
    Date before = london.date(2026, 3, 28, 9, 0);
    Date after = calendar::addingDays(before, 1, london);
    // 09:00 on the 28th is 09:00 UTC and on the 29th 08:00 UTC, so the calendar day lasts 23 hours
    // yet still counts as one below.
    EXPECT_DOUBLE_EQ(after - before, 23 * 3600);
    EXPECT_EQ(london.civil(after).hour, 9);
    EXPECT_TRUE(calendar::sameDay(before, before + 3600, london));
    EXPECT_FALSE(calendar::sameDay(before, after, london));
    EXPECT_EQ(calendar::daysBetween(london.civil(before), london.civil(after)), 1);
}

TEST(TimeZoneTest, CurrentZoneFollowsTZ) {
    {
        // No tzset() is needed: current() reads the variable itself.
        pelko::testing::ScopedEnv tz("TZ", "Asia/Kolkata");
        EXPECT_EQ(TimeZone::current().identifier(), "Asia/Kolkata");
    }
    {
        pelko::testing::ScopedEnv tz("TZ", ":Pacific/Chatham");
        EXPECT_EQ(TimeZone::current().identifier(), "Pacific/Chatham");
    }
    {
        pelko::testing::ScopedEnv tz("TZ", "");
        EXPECT_EQ(TimeZone::current().identifier(), "UTC");
    }
}

TEST(TimeZoneTest, KnownIdentifiersNamePlaces) {
    auto& ids = TimeZone::knownIdentifiers();
    EXPECT_GT(ids.size(), 300u);
    // binary_search relies on the list being sorted.
    EXPECT_TRUE(std::binary_search(ids.begin(), ids.end(), "Europe/Dublin"));
    EXPECT_TRUE(std::binary_search(ids.begin(), ids.end(), "America/Argentina/Buenos_Aires"));
}

}  // namespace
}  // namespace pelko::platform
