/*
 * Checks the clock's texts, its list of cities and its handling of travel. The static text
 * functions are called directly, mostly through tables of input and expected text at fixed
 * instants. WorldCitiesTest works on a whole ClockState built by the fixture; there the TZ
 * environment variable decides where the machine is, and events.changeTimeZone() makes the clock
 * look again. TZ must be set before that call, because the zone is read while the event is
 * handled.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "clock/clock_state.h"
#include "clock/clock_test_support.h"
#include "core/settings.h"

namespace pelko {
namespace {

using clock_testing::ClockFixture;
using clock_testing::tuesdayNoon;
using clock_testing::zone;

struct OffsetCase { const char* city; const char* from; Date at; const char* text; };

class OffsetText : public ::testing::TestWithParam<OffsetCase> {};

TEST_P(OffsetText, ReadsDayAndDifference) {
    auto c = GetParam();
    EXPECT_EQ(ClockState::offsetText(zone(c.city), zone(c.from), c.at), c.text);
}

// 2026-12-15: noon in London is tuesdayNoon; 20:00 London is +8 h; 10:00 Tokyo is 01:00 UTC.
INSTANTIATE_TEST_SUITE_P(Table, OffsetText, ::testing::Values(
    OffsetCase{"Asia/Kolkata", "Europe/London", tuesdayNoon, "Today, +5:30"},
    OffsetCase{"Asia/Tokyo", "Europe/London", tuesdayNoon + 8 * 3600, "Tomorrow, +9 hrs"},
    OffsetCase{"Pacific/Honolulu", "Asia/Tokyo", tuesdayNoon - 11 * 3600, "Yesterday, \u221219 hrs"},
    OffsetCase{"America/New_York", "Europe/London", tuesdayNoon, "Today, \u22125 hrs"},
    OffsetCase{"Europe/Dublin", "Europe/London", tuesdayNoon, "Today, same time"},
    OffsetCase{"Asia/Kathmandu", "Asia/Kolkata", tuesdayNoon, "Today, +0:15"},
    OffsetCase{"Pacific/Chatham", "Pacific/Auckland", tuesdayNoon, "Today, +0:45"},
    OffsetCase{"Europe/Paris", "Europe/London", tuesdayNoon, "Today, +1 hr"},
    OffsetCase{"Europe/Athens", "Europe/London", tuesdayNoon, "Today, +2 hrs"}));

// Without hundredths, seconds round up (0.2 gives 0:01); with them, they are cut (12.345 gives
// 0:12.34). Hours do not wrap at a day, so 25 * 3600 + 189 gives 25:03:09, and negative, NaN and
// infinite input read as zero.
TEST(ClockTexts, FormatTable) {
    struct Case { double seconds; bool hundredths; const char* text; };
    const Case cases[] = {
        {5, false, "0:05"},          {65, false, "1:05"},        {0.2, false, "0:01"},
        {-3, false, "0:00"},         {3599, false, "59:59"},     {3600, false, "1:00:00"},
        {25 * 3600 + 189, false, "25:03:09"},                    {12.345, true, "0:12.34"},
        {1.25, true, "0:01.25"},     {3725, false, "1:02:05"},   {std::nan(""), false, "0:00"},
        {HUGE_VAL, true, "0:00.00"},
    };
    for (const auto& c : cases) EXPECT_EQ(ClockState::format(c.seconds, c.hundredths), c.text) << c.seconds;
}

TEST(ClockTexts, RepeatTable) {
    struct Case { int mask; const char* text; };
    // 65 is 64 + 1, the bits of Sunday and Monday, and lists Monday first. 128 is not zero, so it
    // misses "Once", but it has no weekday bit and gives an empty text.
    const Case cases[] = {{0, "Once"}, {31, "Weekdays"}, {96, "Weekends"}, {127, "Every day"},
                          {5, "Mon Wed"}, {64, "Sun"}, {65, "Mon Sun"}, {128, ""}};
    for (const auto& c : cases) EXPECT_EQ(ClockState::repeatText(c.mask), c.text) << c.mask;
}

TEST(ClockTexts, DaytimeInTheCitysOwnZone) {
    auto tokyo = zone("Asia/Tokyo");
    // Times are built in Tokyo's zone, so the edges at 6:00 and 18:00 hold whatever zone the
    // machine is in.
    auto at = [&](int h, int m) { return tokyo.date(2026, 12, 15, h, m); };
    EXPECT_FALSE(ClockState::isDaytime(tokyo, at(5, 59)));
    EXPECT_TRUE(ClockState::isDaytime(tokyo, at(6, 0)));
    EXPECT_TRUE(ClockState::isDaytime(tokyo, at(17, 59)));
    EXPECT_FALSE(ClockState::isDaytime(tokyo, at(18, 0)));
}

TEST(ClockTexts, CityNames) {
    EXPECT_EQ(ClockState::cityName("America/New_York"), "New York");
    EXPECT_EQ(ClockState::cityName("Europe/London"), "London");
    EXPECT_EQ(ClockState::cityName("UTC"), "UTC");
    EXPECT_EQ(ClockState::cityName("America/Argentina/Buenos_Aires"), "Buenos Aires");
}

TEST(ClockTexts, TravelRowsAndLines) {
    std::vector<ClockState::WorldCity> saved{
        {"London@Europe/London", "London", zone("Europe/London")},
        {"New York@America/New_York", "New York", zone("America/New_York")},
        {"Tokyo@Asia/Tokyo", "Tokyo", zone("Asia/Tokyo")}};
    EXPECT_EQ(ClockState::travelCities(std::nullopt, zone("America/New_York"), saved), saved);
    // London is home and New York is here, so both saved rows drop out and only Tokyo follows the
    // two travel rows.
    auto rows = ClockState::travelCities(zone("Europe/London"), zone("America/New_York"), saved);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].id, "home");
    EXPECT_EQ(rows[0].name, "Home");
    EXPECT_EQ(rows[1].id, "here");
    EXPECT_EQ(rows[1].name, "New York");
    EXPECT_EQ(rows[2].name, "Tokyo");

    EXPECT_EQ(ClockState::travelLine(rows[1], tuesdayNoon, zone("America/New_York")), "You're here");
    EXPECT_EQ(ClockState::travelLine(rows[0], tuesdayNoon, zone("America/New_York")), "London, +5 hrs");
    // 20:00 in Los Angeles is already tomorrow in London.
    auto la = zone("America/Los_Angeles");
    EXPECT_EQ(ClockState::travelLine(rows[0], la.date(2026, 12, 15, 20, 0), la), "London, Tomorrow, +8 hrs");
    EXPECT_EQ(ClockState::travelLine(rows[0], tuesdayNoon, zone("Europe/Dublin")), "London, same time");
    // A saved row has no city name in its line and keeps the day word. Noon UTC is 07:00 in New
    // York and 21:00 in Tokyo, the same date and 14 hours apart.
    EXPECT_EQ(ClockState::travelLine(rows[2], tuesdayNoon, zone("America/New_York")), "Today, +14 hrs");
}

class WorldCitiesTest : public ::testing::Test, public ClockFixture {};

TEST_F(WorldCitiesTest, AddMoveRemove) {
    auto clock = makeClock();
    clock->addCity("Dublin", zone("Europe/Dublin"));
    // The repeat has the same id and is ignored: three default cities and one Dublin make four.
    clock->addCity("Dublin", zone("Europe/Dublin"));
    ASSERT_EQ(clock->worldCities->size(), 4u);
    EXPECT_EQ(clock->worldCities->back().id, "Dublin@Europe/Dublin");
    // Index 3 moves to 0; the next move is clamped there and changes nothing. The later move by 5
    // is clamped to index 3.
    clock->moveCity("Dublin@Europe/Dublin", -3);
    clock->moveCity("Dublin@Europe/Dublin", -1);
    EXPECT_EQ(clock->worldCities->front().id, "Dublin@Europe/Dublin");
    clock->moveCity("Dublin@Europe/Dublin", 5);
    EXPECT_EQ(clock->worldCities->back().id, "Dublin@Europe/Dublin");
    clock->moveCity("Nowhere", 1);
    clock->removeCity("Tokyo@Asia/Tokyo");
    std::vector<std::string> names;
    for (auto& c : clock->worldCities.get()) names.push_back(c.name);
    EXPECT_EQ(names, (std::vector<std::string>{"London", "New York", "Dublin"}));
}

TEST_F(WorldCitiesTest, HomeZoneIsSeededOnceAndMadeHere) {
    auto clock = makeClock();
    EXPECT_EQ(clock->homeZone().identifier(), "Europe/London");
    EXPECT_EQ(defaults->stringForKey("clock.home"), "Europe/London");
    // This names no zone, so homeZone() falls back to the current zone and stores that instead.
    defaults->set("clock.home", "Mars/Base");
    EXPECT_EQ(clock->homeZone().identifier(), "Europe/London");
    // Puts the clock in the away state by hand, so that the clearing done by makeHere() shows.
    clock->home = zone("Asia/Tokyo");
    clock->makeHere(zone("Asia/Tokyo"));
    EXPECT_FALSE(clock->home.get());
    EXPECT_EQ(clock->homeZone().identifier(), "Asia/Tokyo");
}

TEST_F(WorldCitiesTest, TravelIsReportedOnceOnArrival) {
    auto clock = makeClock(ClockState::StartsLive::yes);
    std::vector<std::pair<std::string, std::string>> trips;
    clock->onTravel = [&](const auto& here, const auto& home) { trips.emplace_back(here.identifier(), home.identifier()); };
    loop.runUntilIdle();
    EXPECT_FALSE(clock->home.get());

    // TZ is set only while the event is delivered. travelled() reads the zone during that call, so
    // home keeps its result after the variable is restored.
    auto moveTo = [&](const char* id) {
        testing::ScopedEnv* keep = new testing::ScopedEnv("TZ", id);
        events.changeTimeZone();
        delete keep;
    };
    {
        testing::ScopedEnv tz("TZ", "America/New_York");
        events.changeTimeZone();
        ASSERT_TRUE(clock->home.get());
        EXPECT_EQ(clock->home.get()->identifier(), "Europe/London");
    }
    EXPECT_EQ(trips, (std::vector<std::pair<std::string, std::string>>{{"America/New_York", "Europe/London"}}));
    // Still away from the same home, so home stays set but no second trip is reported.
    moveTo("America/Chicago");
    EXPECT_EQ(trips.size(), 1u);
    EXPECT_TRUE(clock->home.get());
    moveTo("Europe/Lisbon");  // same offset as home in winter: at home
    EXPECT_FALSE(clock->home.get());
}

TEST_F(WorldCitiesTest, TravelFollowingSwitchedOffInTheSettings) {
    auto store = platform::Defaults::inMemory();
    Settings settings(*store);
    settings.travelHome = false;
    Settings::setShared(&settings);
    // Runs on leaving the test, also after a failed assertion. It is declared after settings, so
    // the shared pointer is cleared before settings is destroyed.
    struct Restore { ~Restore() { Settings::setShared(nullptr); } } restore;
    auto clock = makeClock(ClockState::StartsLive::yes);
    int trips = 0;
    clock->onTravel = [&](const auto&, const auto&) { ++trips; };
    loop.runUntilIdle();
    testing::ScopedEnv tz("TZ", "Asia/Tokyo");
    events.changeTimeZone();
    // Tokyo is nine hours from London, so only the setting keeps this from counting as travel.
    EXPECT_EQ(trips, 0);
    EXPECT_FALSE(clock->home.get());
}

}  // namespace
}  // namespace pelko
