/*
 * Drives the monitor through both of its paths with in-memory audio and Bluetooth layers, then
 * once against a fake BlueZ on a private bus. The fixture's time is a manual loop, so the grace
 * and the guard can be tested at their exact limits. Each helper changes a layer and then runs the
 * loop until idle, so that the monitor's reaction is finished before the expectations are checked.
 * The captured log lines serve as a second result beside `current` and `connectCount`.
 */
#include "monitors/air_pods_monitor.h"

#include <gtest/gtest.h>

#include "platform/linux/bluez_devices.h"
#include "platform/memory/memory_audio_objects.h"
#include "platform/testing/fake_bluez.h"
#include "platform/testing/private_bus.h"
#include "platform/testing/test_env.h"

using namespace pelko;
using namespace pelko::platform;
using Device = AudioObjectTable::Device;
using Headphones = AirPodsMonitor::Headphones;

namespace {

Device output(const char* name, uint32_t transport) {
    Device d;
    d.name = name;
    d.uid = name;
    d.transport = transport;
    d.output = true;
    return d;
}

// The default major class of 4 makes the device count as headphones in these tests; the mouse case
// passes 5 to get the opposite.
BluetoothDevice headset(const char* address, const char* name, std::optional<int> battery = std::nullopt,
                        int majorClass = 4) {
    return {address, std::string(name), true, majorClass, battery};
}

class AirPodsMonitorTest : public ::testing::Test {
public:
    AirPodsMonitorTest() {
        speakers = audio.add(output("Speakers", audio::builtIn));
        // Set before the monitor is built, so its constructor records the speakers as the last
        // output and a later switch back to them is an ordinary change.
        audio.setDefaultOutput(speakers);
        monitor = std::make_unique<AirPodsMonitor>(loop, &audio, &bluetooth);
        monitor->log = [this](const std::string& line) { lines.push_back(line); };
    }
    // Past the launch grace, with the Bluetooth notices listened to.
    void started() {
        monitor->start();
        // Four seconds is beyond the inclusive 3 s grace. The log is then cleared of the start
        // line, which lets a test compare the whole of `lines`.
        loop.advance(4);
        lines.clear();
    }
    void connect(const BluetoothDevice& d) {
        bluetooth.put(d);
        loop.runUntilIdle();
    }
    // Takes a copy, so the caller's device stays marked as connected and can be used again.
    void disconnect(BluetoothDevice d) {
        d.connected = false;
        bluetooth.put(d);
        loop.runUntilIdle();
    }
    AudioObjectID switchTo(const char* name, uint32_t transport) {
        auto id = audio.add(output(name, transport));
        audio.setDefaultOutput(id);
        loop.runUntilIdle();
        return id;
    }
    bool logged(const std::string& line) const { return std::find(lines.begin(), lines.end(), line) != lines.end(); }

    ManualRunLoop loop;
    MemoryAudioObjects audio{loop};
    MemoryBluetoothDevices bluetooth;
    // Declared after the loop and the two layers it refers to, so it is destroyed before them.
    std::unique_ptr<AirPodsMonitor> monitor;
    AudioObjectID speakers = 0;
    std::vector<std::string> lines;
};

}  // namespace

TEST(AirPodsSymbolTest, ByNameInOrder) {
    EXPECT_EQ(AirPodsMonitor::symbol("My BEATS Studio"), "beats.headphones");
    EXPECT_EQ(AirPodsMonitor::symbol("Tove's AirPods MAX 2"), "airpodsmax");
    EXPECT_EQ(AirPodsMonitor::symbol("airpods pro"), "airpodspro");
    EXPECT_EQ(AirPodsMonitor::symbol("AirPods"), "airpods");
    EXPECT_EQ(AirPodsMonitor::symbol(""), "headphones");
    // Both "airpods pro" and "beats" match here, which fixes the order of the tests in symbol().
    EXPECT_EQ(AirPodsMonitor::symbol("AirPods Pro by Beats"), "airpodspro");
}

TEST_F(AirPodsMonitorTest, HeadphonesThereAtLaunchAreNotShown) {
    monitor->start();
    // Exactly 3 s after construction is still inside the grace. The log line shows that the
    // connect was heard and the battery read, though nothing was published.
    loop.advance(3);
    connect(headset("A1", "Buds", 80));
    EXPECT_TRUE(logged("Already connected at launch: Buds, battery 80"));
    EXPECT_FALSE(monitor->current.get());
    EXPECT_EQ(monitor->connectCount.get(), 0);
}

TEST_F(AirPodsMonitorTest, OneArrivalShowsOnceAndTheGuardIsTimeAlone) {
    started();
    connect(headset("A1", "Buds", 80));
    EXPECT_EQ(monitor->current.get(), (Headphones{"Buds", "headphones", 80, {}, {}, {}}));
    EXPECT_EQ(monitor->connectCount.get(), 1);
    EXPECT_TRUE(logged("Showing AirPods activity for Buds, battery 80"));
    loop.advance(2);
    // Arrives 2 s after the announcement under the same name, and the guard refuses it.
    switchTo("Buds", audio::bluetooth);  // the same arrival's output switch
    EXPECT_EQ(monitor->connectCount.get(), 1);
    loop.advance(3);
    connect(headset("A2", "Other Pods"));  // 5 s after the first: not shown either
    EXPECT_EQ(monitor->connectCount.get(), 1);
    EXPECT_EQ(monitor->current.get()->name, "Buds");
    // The clock goes from the announcement at 4 s to 6, 9 and now 12. The guard asks for less than
    // 8 s, so a gap of exactly 8 passes, and the refused calls in between have not moved its
    // start.
    loop.advance(3);  // exactly 8 s after the announcement
    connect(headset("A3", "Third Pods"));
    EXPECT_EQ(monitor->connectCount.get(), 2);
    EXPECT_EQ(monitor->current.get()->name, "Third Pods");
}

TEST_F(AirPodsMonitorTest, WhatIsNotHeadphonesIsOnlyLogged) {
    started();
    switchTo("USB DAC", audio::usb);
    connect(headset("M1", "Mouse", 50, 5));
    // The whole log is compared, so a call that reached announce() would fail the test through its
    // extra lines.
    EXPECT_EQ(lines,
              (std::vector<std::string>{"Output switched to USB DAC (transport " + std::to_string(audio::usb) + ")",
                                        "Bluetooth connected: Mouse class 5"}));
    EXPECT_FALSE(monitor->current.get());
    EXPECT_EQ(monitor->connectCount.get(), 0);
}

TEST_F(AirPodsMonitorTest, LevelsOutsideOneToAHundredAreNone) {
    started();
    for (int level : {0, 101}) {
        // Ten seconds clears the 8 s guard, so the second level gets an announcement of its own.
        loop.advance(10);
        connect(headset(level ? "B1" : "B0", "Buds", level));
        ASSERT_TRUE(monitor->current.get());
        EXPECT_FALSE(monitor->current.get()->single);
        EXPECT_EQ(monitor->current.get()->level(), -1);
    }
    // With no single level, the lower of 80 and 60 is taken.
    EXPECT_EQ((Headphones{"x", "airpods", {}, 80, 60, {}}).level(), 60);
}

TEST_F(AirPodsMonitorTest, TheAnnouncedNamesDeviceIsTheSourceElseAnotherOnesLevels) {
    started();
    // Put straight into the list, without connect(), so that the output switch is what announces.
    // "Other" stands first and has a level, yet the name match must win with 90.
    bluetooth.devices.push_back(headset("O1", "Other", 30));
    bluetooth.devices.push_back(headset("P1", "Pods", 90));
    switchTo("Pods", audio::bluetooth);
    EXPECT_EQ(monitor->current.get()->single, 90);
    EXPECT_TRUE(logged("Bluetooth permission 3 (3 = allowed); battery source for Pods: Pods"));

    loop.advance(10);
    // "Pods" loses its level and the new output name has a trailing space, so no name matches. The
    // search then goes through the list in its own order and takes 30 from "Other".
    bluetooth.devices[1].battery.reset();
    monitor->current = std::nullopt;
    audio.setDefaultOutput(speakers);
    loop.runUntilIdle();
    switchTo("Pods ", audio::bluetooth);  // no device of that name: the first with a level
    EXPECT_EQ(monitor->current.get(), (Headphones{"Pods ", "headphones", 30, {}, {}, {}}));
}

TEST_F(AirPodsMonitorTest, ALevelThatComesLaterIsReadAgain) {
    started();
    auto buds = headset("A1", "Buds");
    connect(buds);
    EXPECT_FALSE(monitor->current.get()->single);
    bluetooth.devices[0].battery = 55;  // no notice: the re-read at 2.5 s finds it
    loop.advance(2.6);
    EXPECT_EQ(monitor->current.get()->single, 55);
    // The announcement is only 2.6 s old, so the guard would refuse another, and the timed checks
    // skip headphones that already have a level. The 40 therefore has to come through
    // batteryChanged().
    buds.battery = 40;  // a battery notice
    connect(buds);
    EXPECT_EQ(monitor->current.get()->single, 40);
}

TEST_F(AirPodsMonitorTest, DisconnectClearsOnlyTheShownHeadphones) {
    started();
    auto buds = headset("A1", "Buds", 70);
    connect(buds);
    // This address was never put in watching_, so disconnected() returns before it compares names.
    disconnect(headset("A9", "Someone Else"));  // never connected here
    EXPECT_TRUE(monitor->current.get());
    // Falls inside the guard: the device is watched but not shown. Its disconnect passes the
    // address check and is stopped by the name check, so "Buds" stays.
    connect(headset("A2", "Other"));
    disconnect(headset("A2", "Other"));
    EXPECT_EQ(monitor->current.get()->name, "Buds");
    disconnect(buds);
    EXPECT_FALSE(monitor->current.get());
}

TEST_F(AirPodsMonitorTest, OnTheOutputRoadHeadphonesLeavingTheOutputsClear) {
    // Set before start(), which then registers no Bluetooth callbacks and leaves the two audio
    // listeners as the only source.
    bluetooth.allowed = BluetoothDevices::Authorization::denied;
    monitor->start();
    EXPECT_EQ(lines, std::vector<std::string>{"Bluetooth isn't allowed; using sound output changes only"});
    loop.advance(4);
    auto pods = switchTo("Tove's AirPods Pro", audio::bluetooth);
    // No level is expected, because headphones() reads the paired devices only when permission is
    // given.
    EXPECT_EQ(monitor->current.get(), (Headphones{"Tove's AirPods Pro", "airpodspro", {}, {}, {}, {}}));
    EXPECT_TRUE(logged("Bluetooth permission 2 (3 = allowed); battery source for Tove's AirPods Pro: none"));
    // Switching away leaves them shown; their output going clears them.
    audio.setDefaultOutput(speakers);
    loop.runUntilIdle();
    EXPECT_TRUE(monitor->current.get());
    // The speakers are already the default, so this removal is a change in the device list alone,
    // and devicesChanged() has to do the clearing.
    audio.remove(pods);
    loop.runUntilIdle();
    EXPECT_FALSE(monitor->current.get());
}

// BlueZ on a private system bus: a headset connecting shows with its battery, and goes. The
// monitor's time is virtual; BlueZ's answers come in real time.
TEST(AirPodsMonitorBlueZTest, AFakeHeadsetConnectsShowsItsBatteryAndDisconnects) {
    SystemRunLoop daemons;
    pelko::testing::PrivateBus bus{daemons};
    ASSERT_FALSE(bus.address().empty());
    // Must be in place before makeBlueZDevices() runs, so that the system bus it connects to is
    // the private one.
    pelko::testing::ScopedEnv system("DBUS_SYSTEM_BUS_ADDRESS", bus.address().c_str());
    pelko::testing::FakeBlueZ bluez(bus.address());
    using Fake = pelko::testing::FakeBlueZ;
    bluez.add({"AA:00:00:00:00:01", "Tove's AirPods Pro", Fake::headsetClass, "audio-headset", true, false, 76});
    // A device without a class, an icon or a battery is no headphones.
    bluez.add({"AA:00:00:00:00:02", "Gadget", std::nullopt, "", true, false, std::nullopt});
    ManualRunLoop loop;
    auto devices = makeBlueZDevices(loop);
    ASSERT_TRUE(devices);
    MemoryAudioObjects audio{loop};
    AirPodsMonitor monitor(loop, &audio, devices.get());
    std::vector<std::string> lines;
    monitor.log = [&](const std::string& line) { lines.push_back(line); };
    monitor.start();
    loop.advance(3.1);  // past the launch grace
    auto heard = [&](const std::function<bool()>& done) { return loop.waitForPosts(done, pelko::testing::liveLimit); };

    bluez.setConnected("AA:00:00:00:00:02", true);
    // The first line is the one from start(), so the second is the first sign of the gadget.
    // Waiting for it also makes sure this connect was handled before the headset's.
    ASSERT_TRUE(heard([&] { return lines.size() >= 2; }));
    EXPECT_EQ(lines.back(), "Bluetooth connected: Gadget class 0");
    bluez.setConnected("AA:00:00:00:00:01", true);
    ASSERT_TRUE(heard([&] { return monitor.current.get().has_value(); }));
    EXPECT_EQ(monitor.current.get(), (Headphones{"Tove's AirPods Pro", "airpodspro", 76, {}, {}, {}}));
    EXPECT_EQ(monitor.connectCount.get(), 1);
    // A level is already shown, so the timed checks would not read again; the change to 75 has to
    // come from a battery notice.
    bluez.setBattery("AA:00:00:00:00:01", 75);
    EXPECT_TRUE(heard([&] { return monitor.current.get() && monitor.current.get()->single == 75; }));
    bluez.setConnected("AA:00:00:00:00:01", false);
    EXPECT_TRUE(heard([&] { return !monitor.current.get(); }));
}
