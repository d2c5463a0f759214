/*
 * Checks the battery monitors with fixed times and conditions, so that no real battery or clock is
 * involved. The DrainTracker tests feed readings stamped relative to t, then look at the kept
 * samples or the hourly rate. The tip tests run a table of conditions through battery_tip::next().
 */
#include <gtest/gtest.h>

#include "monitors/battery_tip.h"
#include "monitors/drain_tracker.h"

using namespace pelko;

namespace {
constexpr Date t = 1'797'336'000;
}

TEST(DrainTrackerTest, KeepsChangesOnlyAndTheLastHour) {
    DrainTracker d;
    d.record(80, t);
    d.record(80, t + 10);
    // A reading equal to the latest sample adds nothing, so three readings of 80 leave one sample.
    // The later 80 does count, because it follows a 79.
    d.record(80, t + 20);
    EXPECT_EQ(d.samples.size(), 1u);
    d.record(79, t + 30);
    d.record(80, t + 40);
    EXPECT_EQ(d.samples.size(), 3u);

    DrainTracker edge;
    edge.record(80, t);
    edge.record(79, t + 1);
    edge.record(78, t + 3601);  // the first is 3601 s older: dropped; the second exactly 3600 s: kept
    ASSERT_EQ(edge.samples.size(), 2u);
    EXPECT_EQ(edge.samples.front().percent, 79);
}

TEST(DrainTrackerTest, RateRunsFromTheOldestSampleToNow) {
    DrainTracker d;
    d.record(80, t);
    d.record(75, t + 40 * 60);
    // The divisor runs to the time passed in, not to the last sample: 5 points over 45 minutes
    // (0.75 h) is about 6.67 per hour, where 40 minutes would give 7.5.
    EXPECT_NEAR(*d.perHour(t + 45 * 60), 5 / 0.75, 1e-9);

    DrainTracker young;
    young.record(80, t);
    young.record(78, t + 20 * 60);
    EXPECT_EQ(young.perHour(t + 29 * 60), std::nullopt);

    DrainTracker flat;
    flat.record(80, t);
    flat.record(80, t + 40 * 60);
    // The second 80 is no change, so there is no drop to make a rate from.
    EXPECT_EQ(flat.perHour(t + 45 * 60), std::nullopt);
    EXPECT_EQ(DrainTracker{}.perHour(t), std::nullopt);
}

struct TipCase {
    const char* name;
    battery_tip::Conditions conditions;
    std::set<BatteryTip> shown;
    std::optional<BatteryTip> expected;
};

class BatteryTipNext : public testing::TestWithParam<TipCase> {};

TEST_P(BatteryTipNext, PicksTheFirstTipWhoseRuleHolds) {
    auto& c = GetParam();
    EXPECT_EQ(battery_tip::next(c.conditions, c.shown), c.expected) << c.name;
}

// Neighbouring rows sit on either side of a limit: 0.70 and 0.71, 19 h and 20 h, 119 and 120.
// Tests are named by index because gtest names cannot hold the spaces and signs in these names.
INSTANTIATE_TEST_SUITE_P(Cases, BatteryTipNext, testing::Values(
    TipCase{"20 % never", {20, 0.9f, 600, 30.0, 10}, {}, std::nullopt},
    TipCase{"21 % fast drain", {21, std::nullopt, 0, 15.0, 10}, {BatteryTip::runningLow}, BatteryTip::fastDrain},
    TipCase{"bright by day", {50, 0.71f, 120, std::nullopt, 10}, {}, BatteryTip::brightness},
    TipCase{"0.70 by day is fine", {50, 0.70f, 120, std::nullopt, 10}, {}, std::nullopt},
    TipCase{"0.50 at 19 h", {50, 0.50f, 600, std::nullopt, 19}, {}, std::nullopt},
    TipCase{"0.50 at 20 h", {50, 0.50f, 600, std::nullopt, 20}, {}, BatteryTip::brightness},
    TipCase{"not steady long enough", {50, 0.90f, 119, std::nullopt, 10}, {}, std::nullopt},
    TipCase{"low after brightness", {30, 0.90f, 600, 5.0, 10}, {BatteryTip::brightness}, BatteryTip::runningLow},
    TipCase{"drain before low", {30, 0.90f, 600, 15.0, 10}, {BatteryTip::brightness}, BatteryTip::fastDrain},
    TipCase{"36 % nothing", {36, std::nullopt, 0, std::nullopt, 10}, {}, std::nullopt}),
    [](const auto& info) { return std::to_string(info.index); });

TEST(BatteryTipTest, RawNamesRoundTrip) {
    for (auto tip : battery_tip::allCases) EXPECT_EQ(battery_tip::parse(battery_tip::rawName(tip)), tip);
    EXPECT_EQ(battery_tip::parse("dim"), std::nullopt);
}
