/*
 * Runs the BlueZ reader against a fake on a private bus, which DBUS_SYSTEM_BUS_ADDRESS puts in the
 * system bus's place. The fixture begins with one headset that is paired but not connected and
 * writes each notice into `heard` as text. The tests change the fake, turn the loop until enough
 * notices have come, and compare the texts or the device list.
 */
#include "platform/linux/bluez_devices.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include "platform/testing/fake_bluez.h"
#include "platform/testing/private_bus.h"
#include "platform/testing/test_env.h"

namespace pelko::platform {
namespace {

using pelko::testing::FakeBlueZ;

class BlueZDevicesTest : public ::testing::Test {
protected:
    // The order matters: the address must be set before makeBlueZDevices connects, and the fake
    // must already answer, because the reader's first read decides whether there is one at all.
    void SetUp() override {
        ASSERT_FALSE(bus.address().empty()) << "dbus-daemon did not start";
        system = std::make_unique<pelko::testing::ScopedEnv>("DBUS_SYSTEM_BUS_ADDRESS", bus.address().c_str());
        fake = std::make_unique<FakeBlueZ>(bus.address());
        fake->add({"AA:00:00:00:00:01", "Tove's AirPods Pro", FakeBlueZ::headsetClass, "audio-headset", true, false, std::nullopt});
        devices = makeBlueZDevices(loop);
        ASSERT_TRUE(devices);
        subs.push_back(devices->onConnect([this](auto& d) { heard.push_back("connect " + d.name.value_or("?")); }));
        subs.push_back(
            devices->onDisconnect([this](auto& d) { heard.push_back("disconnect " + d.name.value_or("?")); }));
        subs.push_back(devices->onBattery(
            [this](auto& d) { heard.push_back("battery " + std::to_string(d.battery.value_or(-1))); }));
    }
    void TearDown() override {
        // The subscriptions go first, since their callbacks write to `heard`, which is declared
        // last and so destroyed before the other members.
        subs.clear();
        devices.reset();
        fake.reset();
    }
    // `count` is the total since the start, not the number of new notices. Running out of time is
    // no failure here; the comparison of `heard` at the end shows what is missing.
    void waitFor(size_t count) {
        loop.runWhileWaiting([&] { return heard.size() >= count; }, pelko::testing::liveLimit);
    }

    SystemRunLoop loop;
    pelko::testing::PrivateBus bus{loop};
    std::unique_ptr<pelko::testing::ScopedEnv> system;
    std::unique_ptr<FakeBlueZ> fake;
    std::unique_ptr<BluetoothDevices> devices;
    std::vector<Subscription> subs;
    std::vector<std::string> heard;
};

TEST_F(BlueZDevicesTest, ListsPairedDevicesWithTheirClassAndBattery) {
    EXPECT_EQ(devices->authorization(), BluetoothDevices::Authorization::allowedAlways);
    auto list = devices->pairedDevices();
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0], (BluetoothDevice{"AA:00:00:00:00:01", "Tove's AirPods Pro", false, 4, std::nullopt}));
}

// Each change is waited for before the next is made. The reader compares whole snapshots, so 70
// and 65 set in quick succession could be seen as a single change.
TEST_F(BlueZDevicesTest, ConnectsBatteriesAndDisconnectsAreNoticed) {
    fake->setConnected("AA:00:00:00:00:01", true);
    waitFor(1);
    fake->setBattery("AA:00:00:00:00:01", 70);
    waitFor(2);
    fake->setBattery("AA:00:00:00:00:01", 65);
    waitFor(3);
    // A new device that arrives connected; one without a class but a headset's icon is audio.
    fake->add({"AA:00:00:00:00:02", "Cans", std::nullopt, "audio-headphones", true, true, 40});
    waitFor(4);
    auto list = devices->pairedDevices();
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[1], (BluetoothDevice{"AA:00:00:00:00:02", "Cans", true, 4, 40}));
    // Two ways to disconnect: this device stays paired and only loses its connection, the next
    // vanishes from the bus while connected.
    fake->setConnected("AA:00:00:00:00:01", false);
    waitFor(5);
    fake->remove("AA:00:00:00:00:02");
    waitFor(6);
    EXPECT_EQ(heard, (std::vector<std::string>{"connect Tove's AirPods Pro", "battery 70", "battery 65", "connect Cans",
                                               "disconnect Tove's AirPods Pro", "disconnect Cans"}));
}

// The bus itself works but nobody on it owns BlueZ's name, so the first read fails and the factory
// gives null.
TEST(BlueZDevicesAbsentTest, WithoutBlueZThereIsNone) {
    SystemRunLoop loop;
    pelko::testing::PrivateBus bus{loop};
    ASSERT_FALSE(bus.address().empty());
    pelko::testing::ScopedEnv system("DBUS_SYSTEM_BUS_ADDRESS", bus.address().c_str());
    EXPECT_FALSE(makeBlueZDevices(loop));
    EXPECT_EQ(BluetoothDevices::shared().authorization(), BluetoothDevices::Authorization::denied);
}

}  // namespace
}  // namespace pelko::platform
