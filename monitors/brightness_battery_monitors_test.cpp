/*
 * Checks the brightness and battery monitors against in-memory services whose fields the tests set
 * directly. Time in the brightness tests moves only when the loop is advanced, so polls and
 * delayed reads fall at known moments. The battery tests change the list of power sources and then
 * send the change notice by hand. In both monitors a first reading must publish its values and
 * leave the change count at zero.
 */
#include <gtest/gtest.h>

#include <limits>

#include "monitors/battery_monitor.h"
#include "monitors/brightness_monitor.h"

using namespace pelko;
using namespace pelko::platform;

namespace {

// The monitor keeps references to both members. One made in a test body is destroyed before the
// fixture, so they outlive it.
class BrightnessMonitorTest : public ::testing::Test {
protected:
    BrightnessMonitorTest() {
        display.display = 1;
        display.brightness = 0.5f;
    }
    ManualRunLoop loop;
    MemoryDisplayBrightness display;
};

}  // namespace

TEST_F(BrightnessMonitorTest, PollsTheDisplayAndCountsOnlyChangesWorthShowing) {
    BrightnessMonitor m(display, loop);
    EXPECT_EQ(m.level.get(), 0.5f);  // the first reading: published, not counted
    EXPECT_EQ(m.changeCount.get(), 0);
    EXPECT_TRUE(m.timer.isActive());
    EXPECT_TRUE(m.isAvailable());

    display.brightness = 0.505f;  // noise: republished, not counted
    loop.advance(0.1);
    EXPECT_EQ(m.level.get(), 0.505f);
    EXPECT_EQ(m.changeCount.get(), 0);
    // 0.02 above the last reading, past the 0.012 limit. The difference is taken from 0.505, the
    // latest reading, not from the last counted value.
    display.brightness = 0.525f;
    loop.advance(0.1);
    EXPECT_EQ(m.level.get(), 0.525f);
    EXPECT_EQ(m.changeCount.get(), 1);

    // The monitor's own change counts once; the display's echo of it, read back, not again.
    m.set(0.8f);
    EXPECT_EQ(display.brightness, 0.8f);
    EXPECT_EQ(m.changeCount.get(), 2);
    loop.advance(0.5);
    EXPECT_EQ(m.changeCount.get(), 2);
    m.step(-1 / 16.f);  // 0.8 / 0.0625 = 12.8 → 13 steps, one down: 0.75
    EXPECT_FLOAT_EQ(m.level.get(), 0.75f);
    m.set(std::numeric_limits<float>::quiet_NaN());
    m.set(3);
    EXPECT_EQ(display.brightness, 1.0f);
    // The writes were 0.8, 0.75 and 3 clamped to 1; the NaN was dropped before it reached the
    // display.
    EXPECT_EQ(display.sets, 3);

    // A failing read leaves the values as they were.
    display.getStatus = -1;
    display.brightness = 0.1f;
    loop.advance(0.3);
    EXPECT_EQ(m.level.get(), 1.0f);

    // The picture modes stop the reading and set the level themselves.
    display.getStatus = 0;
    m.isDemo = true;
    // isDemo holds back listen and changed but not a poll already running, so the timer has to go
    // too; a read would bring in the display's 0.1.
    m.timer.cancel();
    m.level = 0.75f;
    loop.advance(1);
    EXPECT_EQ(m.level.get(), 0.75f);
}

TEST_F(BrightnessMonitorTest, NoticesAreReadAtMostEveryTenthOfASecondAndOnceMoreAfterTheLast) {
    display.display = 41;  // a display of its own: the registration is the process's, once
    display.hasRegister = true;
    BrightnessMonitor m(display, loop);
    ASSERT_TRUE(display.changed);
    EXPECT_FALSE(m.timer.isActive());
    int readsBefore = display.gets;
    display.brightness = 0.7f;
    // Ten notices in 0.05 s. The first finds the constructor's read too recent and schedules one
    // for 0.1 s after it; pendingRead swallows the other nine.
    for (int i = 0; i < 10; ++i) {
        display.changed();
        loop.advance(0.005);
    }
    EXPECT_EQ(display.gets, readsBefore);  // within 0.1 s of the last read: one read, later
    // 0.05 + 0.06 = 0.11 s, just past the scheduled read.
    loop.advance(0.06);
    EXPECT_EQ(display.gets, readsBefore + 1);
    EXPECT_EQ(m.level.get(), 0.7f);
    EXPECT_EQ(m.changeCount.get(), 1);
    loop.advance(1);
    EXPECT_EQ(display.gets, readsBefore + 1);
}

TEST_F(BrightnessMonitorTest, WithoutADisplayOrItsFunctionsTheMonitorStaysInert) {
    MemoryDisplayBrightness none;  // no built-in display
    BrightnessMonitor a(none, loop);
    EXPECT_FALSE(a.isAvailable());
    EXPECT_FALSE(a.timer.isActive());
    a.set(0.3f);
    EXPECT_EQ(none.sets, 0);
    EXPECT_EQ(a.changeCount.get(), 0);

    display.hasGet = false;  // no reader: nothing bound, nothing read
    BrightnessMonitor b(display, loop);
    EXPECT_EQ(b.level.get(), 0.0f);
    // The constructor returned before binding the setter as well, so the monitor is unavailable
    // though the display could be set.
    EXPECT_FALSE(b.isAvailable());

    display.hasGet = true;
    display.hasSet = false;  // read-only: followed, never set
    BrightnessMonitor c(display, loop);
    EXPECT_EQ(c.level.get(), 0.5f);
    EXPECT_FALSE(c.isAvailable());
    c.step(1 / 16.f);
    EXPECT_EQ(display.sets, 0);
}

struct BatteryCase {
    const char* what;
    int64_t current, maximum;
    int percent;
};

class BatteryPercent : public ::testing::TestWithParam<BatteryCase> {};

TEST_P(BatteryPercent, IsTheChargeOverTheMaximumRoundedAndWithinAHundred) {
    MemoryPowerSources sources;
    sources.sources =
        std::vector<PowerSourceDescription>{{internalBattery, GetParam().current, GetParam().maximum, false, acPower}};
    BatteryMonitor m(sources);
    EXPECT_TRUE(m.hasBattery.get());
    EXPECT_EQ(m.percent.get(), GetParam().percent) << GetParam().what;
}

// 4990 of 5000 is 99.8 and rounds to 100; 1 of 200 is 0.5 and rounds to 1. With a maximum of 0
// there is nothing to divide by, so the charge itself is the percent, held to 100 like the rest.
INSTANTIATE_TEST_SUITE_P(Readings, BatteryPercent,
                         ::testing::Values(BatteryCase{"nearly full", 4990, 5000, 100},
                                           BatteryCase{"a half rounds up", 1, 200, 1},
                                           BatteryCase{"no maximum: the raw charge", 57, 0, 57},
                                           BatteryCase{"no maximum and a raw charge past 100", 4990, 0, 100},
                                           BatteryCase{"more than it holds", 105, 100, 100},
                                           BatteryCase{"below empty", -3, 100, 0}));

TEST(BatteryMonitorTest, CountsPlugChangesAfterTheFirstReadingAndKeepsValuesWithoutInformation) {
    MemoryPowerSources sources;
    PowerSourceDescription ups{"UPS", 10, 100, false, batteryPower};
    PowerSourceDescription battery{internalBattery, 80, 100, false, batteryPower};
    sources.sources = std::vector<PowerSourceDescription>{ups};
    BatteryMonitor m(sources);
    EXPECT_FALSE(m.hasBattery.get());  // only the machine's own battery counts
    // The UPS stands at 10 of 100, so this 100 does not come from it.
    EXPECT_EQ(m.percent.get(), 100);

    battery.powerSourceState = acPower;
    sources.sources = std::vector<PowerSourceDescription>{battery};
    sources.changed.send();
    EXPECT_TRUE(m.hasBattery.get());
    EXPECT_TRUE(m.isPluggedIn.get());
    EXPECT_EQ(m.plugChangeCount.get(), 1);

    battery.powerSourceState = batteryPower;
    battery.currentCapacity = 79;
    sources.sources = std::vector<PowerSourceDescription>{battery};
    sources.changed.send();
    // The second notice brings the same reading and must not count again.
    sources.changed.send();
    EXPECT_FALSE(m.isPluggedIn.get());
    EXPECT_EQ(m.plugChangeCount.get(), 2);
    EXPECT_EQ(m.percent.get(), 79);

    sources.sources = std::nullopt;  // the information went missing: values stay
    sources.changed.send();
    EXPECT_EQ(m.percent.get(), 79);
    EXPECT_TRUE(m.hasBattery.get());

    // A charger found at start raises nothing.
    battery.powerSourceState = acPower;
    battery.isCharging = true;
    sources.sources = std::vector<PowerSourceDescription>{battery};
    // A new monitor takes its first reading at construction, so no notice is sent here.
    BatteryMonitor fresh(sources);
    EXPECT_TRUE(fresh.isPluggedIn.get());
    EXPECT_TRUE(fresh.isCharging.get());
    EXPECT_EQ(fresh.plugChangeCount.get(), 0);
}
