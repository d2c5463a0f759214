#include "more_addons/device_batteries.h"

#include <gtest/gtest.h>
#include <sdbus-c++/sdbus-c++.h>

#include "platform/linux/upower_accessories.h"
#include "platform/testing/fake_upower.h"
#include "platform/testing/private_bus.h"

using namespace pelko;
using namespace pelko::platform;
using Device = DeviceBatteries::Device;
using Kind = AccessoryBattery::Kind;

namespace {

Device mouse(int level) {
    return Device{"Mouse", level, "magicmouse.fill"};
}

struct Fixture {
    ManualRunLoop loop{1'800'000'000};
    MemoryAccessoryBatteries source;
    DeviceBatteries batteries{loop, &source};
    std::vector<int> low;
    Fixture() {
        batteries.onLow = [this](const Device& d) { low.push_back(d.level); };
    }
};

}  // namespace

TEST(DeviceBatteriesTest, ALowBatteryWarnsOnceAndAgainOnlyAfterClimbingAboveTwentyFive) {
    Fixture f;
    for (int level : {40, 15, 14, 9, 80, 12, 20, 26, 25, 15}) f.batteries.update({mouse(level)});
    EXPECT_EQ(f.low, (std::vector<int>{15, 12, 15}));
}

TEST(DeviceBatteriesTest, TheFirstOfANameIsKeptSortedInCharacterOrderPublishedOnlyOnChange) {
    Fixture f;
    int published = 0;
    auto s = f.batteries.devices.sinkChanges([&](const auto&) { ++published; });
    std::vector<Device> read{{"mouse", 50, "magicmouse.fill"},
                             {"Keyboard", 70, "keyboard.fill"},
                             {"Zebra Pad", 60, "rectangle.and.hand.point.up.left.fill"},
                             {"Keyboard", 20, "headphones"}};
    f.batteries.update(read);
    f.batteries.update(read);
    EXPECT_EQ(published, 1);
    EXPECT_EQ(f.batteries.devices.get(),
              (std::vector<Device>{{"Keyboard", 70, "keyboard.fill"},
                                   {"Zebra Pad", 60, "rectangle.and.hand.point.up.left.fill"},
                                   {"mouse", 50, "magicmouse.fill"}}));
}

TEST(DeviceBatteriesTest, AccessoriesNeedANameAndALevelOfOneToAHundredAndGetTheirSymbols) {
    auto read = DeviceBatteries::accessories({{Kind::mouse, "Zero", 0},
                                              {Kind::mouse, "Over", 101},
                                              {Kind::mouse, std::nullopt, 50},
                                              {Kind::mouse, "Magic KEYBOARD with Trackpad", 0.6},
                                              {Kind::mouse, "Trackpad 2", 100},
                                              {Kind::keyboard, "K380", 64.6},
                                              {Kind::touchpad, "Synaptics", 30},
                                              {Kind::mouse, "MX Anywhere", 42}});
    EXPECT_EQ(read, (std::vector<Device>{{"Magic KEYBOARD with Trackpad", 1, "keyboard.fill"},
                                         {"Trackpad 2", 100, "rectangle.and.hand.point.up.left.fill"},
                                         {"K380", 65, "keyboard.fill"},
                                         {"Synaptics", 30, "rectangle.and.hand.point.up.left.fill"},
                                         {"MX Anywhere", 42, "magicmouse.fill"}}));
}

TEST(DeviceBatteriesTest, RunningReadsAtOnceAndEveryFiveMinutesAndDemoReadsNothing) {
    Fixture f;
    f.source.items = {{Kind::mouse, "Mouse", 50}};
    f.batteries.setRunning(true);
    f.batteries.setRunning(true);
    EXPECT_EQ(f.source.reads, 1);
    EXPECT_EQ(f.batteries.devices->size(), 1u);
    f.loop.advance(300);
    EXPECT_EQ(f.source.reads, 2);
    f.batteries.setRunning(false);
    f.loop.advance(900);
    EXPECT_EQ(f.source.reads, 2);
    f.batteries.isDemo = true;
    f.batteries.devices = std::vector<Device>{{"Demo", 10, "keyboard.fill"}};
    f.batteries.refresh();
    EXPECT_EQ(f.source.reads, 2);
    EXPECT_EQ(f.batteries.devices->at(0).name, "Demo");
}

TEST(DeviceBatteriesTest, AMouseOfUPowerAtFifteenWarnsOnceAndAgainAfterCharging) {
    SystemRunLoop loop;
    pelko::testing::PrivateBus bus(loop);
    ASSERT_FALSE(bus.address().empty());
    pelko::testing::FakeUPower upower(bus.address(), {{"mouse_0", 5, "MX Anywhere", 40}});
    UPowerAccessories accessories(sdbus::createSessionBusConnectionWithAddress(bus.address()));
    DeviceBatteries batteries(loop, &accessories);
    std::vector<Device> low;
    batteries.onLow = [&](const Device& d) { low.push_back(d); };
    for (double level : {40.0, 15.0, 14.0, 30.0, 15.0}) {
        upower.setPercentage("mouse_0", level);
        batteries.refresh();
    }
    EXPECT_EQ(low,
              (std::vector<Device>{{"MX Anywhere", 15, "magicmouse.fill"}, {"MX Anywhere", 15, "magicmouse.fill"}}));
}
