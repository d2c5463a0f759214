/*
 * Tests the battery list at two depths. Most cases use in-memory sources and a hand-driven loop,
 * so that reads can be counted and time moved exactly; the last two run the real UPower and BlueZ
 * readers against fake services on a private bus. Together they follow a reading from its source
 * through filtering, merging and sorting to the published list and the low warnings.
 */
#include "more_addons/device_batteries.h"

#include <gtest/gtest.h>
#include <sdbus-c++/sdbus-c++.h>

#include "monitors/battery_history.h"
#include "platform/battery_registry.h"
#include "platform/defaults.h"
#include "platform/linux/bluez_devices.h"
#include "platform/linux/upower_accessories.h"
#include "platform/testing/fake_bluez.h"
#include "platform/testing/fake_upower.h"
#include "platform/testing/private_bus.h"
#include "platform/testing/test_env.h"

using namespace pelko;
using namespace pelko::platform;
using Device = DeviceBatteries::Device;
using Kind = AccessoryBattery::Kind;

namespace {

// The name is the same at every level, so successive readings count as one device.
Device mouse(int level) {
    return Device{"Mouse", level, "magicmouse.fill"};
}

// The sources come before the object that keeps their addresses, since members are built in order.
// The callback captures this fixture, so it has to stay where it was built.
struct Fixture {
    ManualRunLoop loop{1'800'000'000};
    MemoryAccessoryBatteries source;
    MemoryBluetoothDevices bluetooth;
    DeviceBatteries batteries{loop, &source, &bluetooth};
    std::unique_ptr<Defaults> defaults = Defaults::inMemory();
    MemoryBatteryRegistry registry;
    std::vector<int> low;
    Fixture() {
        batteries.onLow = [this](const Device& d) { low.push_back(d.level); };
        // The history note goes through the process-wide defaults and battery registry, so both
        // are replaced by in-memory ones for the length of a test.
        Defaults::setStandard(defaults.get());
        BatteryRegistry::setShared(&registry);
    }
    // The shared pointers are cleared in the destructor's body, which runs before the members they
    // point to are destroyed. Otherwise the next test could reach freed objects.
    ~Fixture() {
        BatteryRegistry::setShared(nullptr);
        Defaults::setStandard(nullptr);
    }
};

BluetoothDevice bluetoothDevice(std::string name, int majorClass, std::optional<int> battery, bool connected = true) {
    // Braced initialisers are evaluated from left to right, so the address is built from the name
    // before the name is moved away.
    return BluetoothDevice{"AA:" + name, std::move(name), connected, majorClass, battery};
}

}  // namespace

TEST(DeviceBatteriesTest, ALowBatteryWarnsOnceAndAgainOnlyAfterClimbingAboveTwentyFive) {
    Fixture f;
    // 15 warns, 14 and 9 stay silent, 80 re-arms, 12 warns, 20 does neither, 26 re-arms, 25 is not
    // low, and the last 15 warns. The 20 and 25 show that the band between the two limits changes
    // nothing.
    for (int level : {40, 15, 14, 9, 80, 12, 20, 26, 25, 15}) f.batteries.update({mouse(level)});
    EXPECT_EQ(f.low, (std::vector<int>{15, 12, 15}));
}

TEST(DeviceBatteriesTest, TheFirstOfANameIsKeptSortedInCharacterOrderPublishedOnlyOnChange) {
    Fixture f;
    int published = 0;
    auto s = f.batteries.devices.sinkChanges([&](const auto&) { ++published; });
    // The second "Keyboard" differs in level and symbol, so the result shows which of the two was
    // kept. Capitals sort before small letters in character order, which puts "mouse" last, after
    // "Zebra Pad".
    std::vector<Device> read{{"mouse", 50, "magicmouse.fill"},
                             {"Keyboard", 70, "keyboard.fill"},
                             {"Zebra Pad", 60, "rectangle.and.hand.point.up.left.fill"},
                             {"Keyboard", 20, "headphones"}};
    f.batteries.update(read);
    // The same raw list gives an equal result, so nothing is published and the count stays at 1.
    f.batteries.update(read);
    EXPECT_EQ(published, 1);
    EXPECT_EQ(f.batteries.devices.get(),
              (std::vector<Device>{{"Keyboard", 70, "keyboard.fill"},
                                   {"Zebra Pad", 60, "rectangle.and.hand.point.up.left.fill"},
                                   {"mouse", 50, "magicmouse.fill"}}));
}

TEST(DeviceBatteriesTest, AccessoriesNeedANameAndALevelOfOneToAHundredAndGetTheirSymbols) {
    // The first three are dropped for level 0, level 101 and a missing name. 0.6 rounds up to 1
    // and 64.6 to 65. "Trackpad 2" is given as a mouse to show that the name beats the kind, while
    // "K380" and "Synaptics" have no telling word and fall back on the kind.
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
    // The second request must neither read again nor start another timer, so the count below is
    // still 1.
    f.batteries.setRunning(true);
    EXPECT_EQ(f.source.reads, 1);
    EXPECT_EQ(f.batteries.devices->size(), 1u);
    f.loop.advance(300);
    EXPECT_EQ(f.source.reads, 2);
    f.batteries.setRunning(false);
    // 900 seconds would bring three more reads if the timer were still active.
    f.loop.advance(900);
    EXPECT_EQ(f.source.reads, 2);
    f.batteries.isDemo = true;
    // The demo list is set by hand, and the refresh must leave it alone and not touch the source.
    f.batteries.devices = std::vector<Device>{{"Demo", 10, "keyboard.fill"}};
    f.batteries.refresh();
    EXPECT_EQ(f.source.reads, 2);
    EXPECT_EQ(f.batteries.devices->at(0).name, "Demo");
}

TEST(DeviceBatteriesTest, OnlyConnectedHeadphonesWithALevelAndANameAreListedAfterTheAccessories) {
    Fixture f;
    f.source.items = {{Kind::keyboard, "K380", 70}};
    // The first two pass. "MX Master" and the Bluetooth "K380" have class 5 and are not
    // headphones, so the keyboard keeps its accessory level of 70 rather than 12. The others fail
    // on one condition each: not connected, no level, level 0, no name.
    f.bluetooth.devices = {bluetoothDevice("Tove's AirPods Pro", 4, 40),
                           bluetoothDevice("WH-1000XM4", 4, 55),
                           bluetoothDevice("MX Master", 5, 30),  // a mouse: UPower lists it, not as headphones
                           bluetoothDevice("K380", 5, 12),
                           bluetoothDevice("Gone Buds", 4, 80, false),
                           bluetoothDevice("Quiet Buds", 4, std::nullopt),
                           bluetoothDevice("Empty Buds", 4, 0),
                           BluetoothDevice{"AA:none", std::nullopt, true, 4, 50}};
    f.batteries.refresh();
    EXPECT_EQ(f.batteries.devices.get(), (std::vector<Device>{{"K380", 70, "keyboard.fill"},
                                                              {"Tove's AirPods Pro", 40, "airpodspro"},
                                                              {"WH-1000XM4", 55, "headphones"}}));
    // Losing the permission removes the headphones at the next refresh and leaves the accessories
    // in place.
    f.bluetooth.allowed = BluetoothDevices::Authorization::denied;
    f.batteries.refresh();
    EXPECT_EQ(f.batteries.devices.get(), (std::vector<Device>{{"K380", 70, "keyboard.fill"}}));
}

TEST(DeviceBatteriesTest, RunningNotesTheMachinesBatteryOnceADayAndARefreshWhileStoppedNotesNothing) {
    Fixture f;
    f.batteries.refresh();  // the page's, while stopped
    f.registry.properties = PropertyDictionary{{"CycleCount", 12}, {"AppleRawMaxCapacity", 4400}};
    // Now there is a battery to note, so an empty history can only come from the object being
    // stopped.
    f.batteries.refresh();
    EXPECT_TRUE(BatteryHistory::load(*f.defaults).empty());
    // Starting notes the battery at once and the tick at 300 seconds tries again on the same day,
    // yet one entry remains.
    f.batteries.setRunning(true);
    f.loop.advance(300);
    auto days = BatteryHistory::load(*f.defaults);
    ASSERT_EQ(days.size(), 1u);
    EXPECT_EQ(days[0].full, 4400);
    EXPECT_EQ(days[0].cycles, 12);
    // A full day holds 288 ticks of 300 seconds, and they add just one entry, for the new day.
    f.loop.advance(86'400);
    EXPECT_EQ(BatteryHistory::load(*f.defaults).size(), 2u);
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
    // 15 warns, 14 is silent, 30 is above 25 and re-arms, and the second 15 warns again: two
    // entries in all. Each level is set on the fake service first, so the refresh reads it over
    // the bus.
    for (double level : {40.0, 15.0, 14.0, 30.0, 15.0}) {
        upower.setPercentage("mouse_0", level);
        batteries.refresh();
    }
    EXPECT_EQ(low,
              (std::vector<Device>{{"MX Anywhere", 15, "magicmouse.fill"}, {"MX Anywhere", 15, "magicmouse.fill"}}));
}

TEST(DeviceBatteriesTest, UPowerAccessoriesAndBlueZHeadphonesOnOnePrivateSystemBus) {
    SystemRunLoop loop;
    pelko::testing::PrivateBus bus(loop);
    ASSERT_FALSE(bus.address().empty());
    // The BlueZ reader is given no address and finds the system bus through this variable, so it
    // has to be set before the reader is made.
    pelko::testing::ScopedEnv system("DBUS_SYSTEM_BUS_ADDRESS", bus.address().c_str());
    pelko::testing::FakeUPower upower(bus.address(), {{"mouse_0", 5, "MX Anywhere", 40}});
    pelko::testing::FakeBlueZ bluez(bus.address());
    using pelko::testing::FakeBlueZ;
    // "MX Anywhere" is on both services, but its mouse class keeps it out of the headphones. "Old
    // Headset" has no class and still counts as headphones, with its icon name as the remaining
    // hint.
    bluez.add({"AA:00:00:00:00:01", "Tove's AirPods Pro", FakeBlueZ::headsetClass, "audio-headset", true, true, 35});
    bluez.add({"AA:00:00:00:00:02", "MX Anywhere", FakeBlueZ::mouseClass, "input-mouse", true, true, 40});
    bluez.add({"AA:00:00:00:00:03", "Old Headset", std::nullopt, "audio-headset", true, true, 90});
    UPowerAccessories accessories(sdbus::createSessionBusConnectionWithAddress(bus.address()));
    auto bluetooth = makeBlueZDevices(loop);
    ASSERT_TRUE(bluetooth);
    DeviceBatteries batteries(loop, &accessories, bluetooth.get());
    batteries.refresh();
    // The result is in name order, not in the order the devices were added.
    EXPECT_EQ(batteries.devices.get(), (std::vector<Device>{{"MX Anywhere", 40, "magicmouse.fill"},
                                                            {"Old Headset", 90, "headphones"},
                                                            {"Tove's AirPods Pro", 35, "airpodspro"}}));
}
