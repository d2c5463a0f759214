/*
 * Runs the backlight, the power supplies and the power profiles against folders laid out like
 * sysfs and against fake daemons on a private bus, so no real hardware is needed. Cases without a
 * bus use a ManualRunLoop and move its time by hand; those with one use a SystemRunLoop and real
 * waiting. Each fake daemon that must answer runs its event loop on its own thread, because the
 * code under test blocks the test's thread while it waits for a reply. A daemon must own its name
 * and export its objects before the object under test is made, which looks for it while being
 * constructed.
 */
#include <gtest/gtest.h>
#include <sdbus-c++/sdbus-c++.h>

#include <atomic>
#include <fstream>
#include <mutex>

#include "platform/linux/power_profiles.h"
#include "platform/linux/sysfs_backlight.h"
#include "platform/linux/sysfs_power_supplies.h"
#include "platform/testing/private_bus.h"
#include "platform/testing/test_env.h"

using namespace pelko;
using namespace pelko::platform;
namespace fs = std::filesystem;

namespace {

void write(const fs::path& file, const std::string& text) {
    fs::create_directories(file.parent_path());
    // Opening the stream empties the file, so a second write replaces the value; the line break at
    // the end matches what the kernel gives.
    std::ofstream(file) << text << '\n';
}

std::string read(const fs::path& file) {
    std::ifstream in(file);
    std::string line;
    std::getline(in, line);
    return line;
}

// A backlight device as the kernel lists it; `connector` is where its device link points.
void backlight(const fs::path& root, const std::string& name, const std::string& type, int max, int now,
               const std::string& connector = {}) {
    write(root / name / "type", type);
    write(root / name / "max_brightness", std::to_string(max));
    write(root / name / "brightness", std::to_string(now));
    // The link dangles, which is enough: the ranking reads the link's text and never follows it.
    if (!connector.empty()) fs::create_directory_symlink("../../" + connector, root / name / "device");
}

// logind's session, as far as the backlight needs it: SetBrightness writes the file as logind does.
struct FakeLogind {
    FakeLogind(const std::string& address, fs::path root) : root(std::move(root)) {
        bus = sdbus::createSessionBusConnectionWithAddress(address);
        // The name is claimed in the constructor, so a SysfsBacklight made afterwards finds its
        // session at once.
        bus->requestName("org.freedesktop.login1");
        session = sdbus::createObject(*bus, "/org/freedesktop/login1/session/auto");
        session->registerProperty("Id").onInterface("org.freedesktop.login1.Session").withGetter([] {
            return std::string("c1");
        });
        session->registerMethod("SetBrightness")
            .onInterface("org.freedesktop.login1.Session")
            .implementedAs([this](const std::string& subsystem, const std::string& name, uint32_t value) {
                // The handler runs on the bus's thread while seen is called from the test's, so
                // both take the lock around calls.
                std::lock_guard lock(mutex);
                calls.push_back(subsystem + " " + name + " " + std::to_string(value));
                // The constructor's parameter hides the member of the same name and has been moved
                // from, so the member is named through this.
                write(this->root / name / "brightness", std::to_string(value));
            });
        session->finishRegistration();
        bus->enterEventLoopAsync();
    }
    // Stops the loop before the members go: calls and the mutex are destroyed first, and a late
    // SetBrightness would still use them.
    ~FakeLogind() { bus->leaveEventLoop(); }
    std::vector<std::string> seen() {
        std::lock_guard lock(mutex);
        return calls;
    }

    fs::path root;
    std::unique_ptr<sdbus::IConnection> bus;
    std::unique_ptr<sdbus::IObject> session;
    std::mutex mutex;
    std::vector<std::string> calls;
};

}  // namespace

// Devices are added from the worst rank to the best, 3, 2, 1 and 0, so each new one must beat all
// those before it. nvidia_0 wins over dell_backlight although it sorts after it, which shows that
// rank comes before name. Its connector "card1-DP-2" does not contain "eDP", so it ranks 2 rather
// than 0.
TEST(SysfsBacklightTest, ChoosesThePanelsOwnDevice) {
    pelko::testing::TempDir root;
    EXPECT_EQ(SysfsBacklight::choose(root.path()), std::nullopt);
    backlight(root.path(), "dell_backlight", "platform", 15, 7);
    EXPECT_EQ(SysfsBacklight::choose(root.path()), "dell_backlight");
    backlight(root.path(), "nvidia_0", "raw", 100, 50, "card1-DP-2");  // an outside monitor's
    EXPECT_EQ(SysfsBacklight::choose(root.path()), "nvidia_0");
    backlight(root.path(), "acpi_video0", "firmware", 10, 5);
    EXPECT_EQ(SysfsBacklight::choose(root.path()), "acpi_video0");
    backlight(root.path(), "intel_backlight", "raw", 120000, 60000, "card0-eDP-1");
    EXPECT_EQ(SysfsBacklight::choose(root.path()), "intel_backlight");
}

TEST(SysfsBacklightTest, ReadsTheLevelAndWritesItWhenNoLogindSetsIt) {
    ManualRunLoop loop;
    pelko::testing::TempDir root;
    backlight(root.path(), "intel_backlight", "raw", 1000, 250, "card0-eDP-1");
    // With no connection there is no session, so set goes straight to the file.
    SysfsBacklight b(loop, root.path(), nullptr);
    ASSERT_EQ(b.builtInDisplay(), SysfsBacklight::panel);
    EXPECT_TRUE(b.canGet());
    EXPECT_TRUE(b.canSet());  // the file is ours to write
    EXPECT_FALSE(b.canRegister());
    float v = 0;
    ASSERT_EQ(b.get(SysfsBacklight::panel, v), 0);
    // 250 of 1000.
    EXPECT_FLOAT_EQ(v, 0.25f);
    b.set(SysfsBacklight::panel, 0.5f);
    EXPECT_EQ(read(root / "intel_backlight" / "brightness"), "500");
    b.set(SysfsBacklight::panel, 0);  // the panel stays lit
    EXPECT_EQ(read(root / "intel_backlight" / "brightness"), "1");

    // No digits at the start means no number, so get fails instead of reporting 0.
    write(root / "intel_backlight" / "brightness", "junk");
    EXPECT_NE(b.get(SysfsBacklight::panel, v), 0);
    // The object still holds the device's name, so what is tested is that each call looks for the
    // folder again.
    fs::remove_all(root / "intel_backlight");  // the device went (a driver unloaded)
    EXPECT_EQ(b.builtInDisplay(), std::nullopt);
    EXPECT_NE(b.get(SysfsBacklight::panel, v), 0);
}

TEST(SysfsBacklightTest, SetsThroughLogindOnTheSystemBus) {
    SystemRunLoop loop;
    pelko::testing::PrivateBus bus(loop);
    ASSERT_FALSE(bus.address().empty());
    pelko::testing::TempDir root;
    backlight(root.path(), "acpi_video0", "firmware", 10, 10);
    // Must stand before the SysfsBacklight, whose constructor asks the session for its Id and
    // gives logind up for good when that fails.
    FakeLogind logind(bus.address(), root.path());
    SysfsBacklight b(loop, root.path(), sdbus::createSessionBusConnectionWithAddress(bus.address()));
    // 0.34 of 10 is 3.4, rounded to 3. The value read back is therefore 0.3, not the 0.34 asked
    // for, and it comes from the file the fake wrote.
    b.set(SysfsBacklight::panel, 0.34f);
    // The fake writes the same file as the fallback would, so the recorded call is what proves
    // that the value went over the bus.
    EXPECT_EQ(logind.seen(), std::vector<std::string>{"backlight acpi_video0 3"});
    float v = 0;
    ASSERT_EQ(b.get(SysfsBacklight::panel, v), 0);
    EXPECT_FLOAT_EQ(v, 0.3f);
}

namespace {

// One supply to lay out: its folder name, and each file's name with its text. A file left out of
// the map is one the kernel does not give.
struct Supply {
    std::string name;
    std::map<std::string, std::string> files;
};

void supplies(const fs::path& root, const std::vector<Supply>& list) {
    for (auto& s : list)
        for (auto& [file, text] : s.files) write(root / s.name / file, text);
}

}  // namespace

TEST(SysfsPowerSuppliesTest, DescribesTheMachinesBatteriesAndWhetherItRunsOnMains) {
    ManualRunLoop loop;
    pelko::testing::TempDir root;
    // BAT1 has no capacity file, so its figures must come from the energy pair; the last battery
    // is ruled out by its scope alone.
    supplies(
        root.path(),
        {{"AC", {{"type", "Mains"}, {"online", "1"}}},
         {"BAT0", {{"type", "Battery"}, {"capacity", "87"}, {"status", "Charging"}}},
         {"BAT1",
          {{"type", "Battery"}, {"energy_now", "30000000"}, {"energy_full", "40000000"}, {"status", "Discharging"}}},
         {"hidpp_battery_0", {{"type", "Battery"}, {"scope", "Device"}, {"capacity", "5"}}}});
    SysfsPowerSupplies s(loop, root.path(), nullptr);
    auto info = s.copyInfo();
    ASSERT_TRUE(info);
    ASSERT_EQ(info->size(), 2u);  // the mouse's battery is not the machine's
    EXPECT_EQ((*info)[0], (PowerSourceDescription{internalBattery, 87, 100, true, acPower}));
    // BAT1 is discharging, yet its source is AC: an online mains supply decides for all batteries,
    // and the status is asked only when no charger is listed.
    EXPECT_EQ((*info)[1], (PowerSourceDescription{internalBattery, 30000000, 40000000, false, acPower}));

    // The same object sees the new value because copyInfo reads the files on each call.
    write(root / "AC" / "online", "0");
    EXPECT_EQ(s.copyInfo()->front().powerSourceState, batteryPower);

    // With no mains supply to ask, a battery that does not discharge runs on mains.
    pelko::testing::TempDir bare;
    supplies(bare.path(), {{"BAT0", {{"type", "Battery"}, {"capacity", "100"}, {"status", "Full"}}}});
    EXPECT_EQ(SysfsPowerSupplies(loop, bare.path(), nullptr).copyInfo()->front().powerSourceState, acPower);

    // A missing folder is a failure to read, not a machine without batteries, so the result is
    // none rather than an empty list.
    EXPECT_EQ(SysfsPowerSupplies(loop, root / "missing", nullptr).copyInfo(), std::nullopt);
}

TEST(SysfsPowerSuppliesTest, WithoutUPowerABatteryIsReadEveryTwoSecondsAndNoBatteryNever) {
    ManualRunLoop loop;
    pelko::testing::TempDir root;
    supplies(root.path(), {{"BAT0", {{"type", "Battery"}, {"capacity", "50"}, {"status", "Discharging"}}}});
    SysfsPowerSupplies s(loop, root.path(), nullptr);
    int heard = 0;
    auto sub = s.notifyChanges([&] { ++heard; });
    // 1.9 s stays just short of the 2 s interval, and 0.2 s more passes it once, so exactly one
    // notice is due.
    loop.advance(1.9);
    EXPECT_EQ(heard, 0);
    loop.advance(0.2);
    EXPECT_EQ(heard, 1);

    pelko::testing::TempDir desk;  // a desktop: nothing to follow, no timer
    SysfsPowerSupplies none(loop, desk.path(), nullptr);
    int deskHeard = 0;
    auto deskSub = none.notifyChanges([&] { ++deskHeard; });
    // Long enough for five ticks had a timer been started. The first object's timer shares this
    // loop, but it counts in heard, not in deskHeard.
    loop.advance(10);
    EXPECT_EQ(deskHeard, 0);
}

TEST(SysfsPowerSuppliesTest, UPowersNoticesAreHeardAndOnlyFromUPower) {
    SystemRunLoop loop;
    pelko::testing::PrivateBus bus(loop);
    ASSERT_FALSE(bus.address().empty());
    auto upowerBus = sdbus::createSessionBusConnectionWithAddress(bus.address());
    // Claimed before SysfsPowerSupplies is made, since its constructor asks for DaemonVersion and
    // would otherwise settle on polling.
    upowerBus->requestName("org.freedesktop.UPower");
    auto daemon = sdbus::createObject(*upowerBus, "/org/freedesktop/UPower");
    daemon->registerProperty("DaemonVersion").onInterface("org.freedesktop.UPower").withGetter([] {
        return std::string("1.90");
    });
    daemon->finishRegistration();
    auto display = sdbus::createObject(*upowerBus, "/org/freedesktop/UPower/devices/DisplayDevice");
    // Read by the getter on the daemon's thread and changed on the test's, hence atomic.
    std::atomic<double> percentage{50};
    display->registerProperty("Percentage").onInterface("org.freedesktop.UPower.Device").withGetter([&] {
        return percentage.load();
    });
    display->finishRegistration();
    upowerBus->enterEventLoopAsync();

    pelko::testing::TempDir root;
    supplies(root.path(), {{"BAT0", {{"type", "Battery"}, {"capacity", "50"}, {"status", "Discharging"}}}});
    SysfsPowerSupplies s(loop, root.path(), sdbus::createSessionBusConnectionWithAddress(bus.address()));
    // Must hold before counting: were the supplies polled instead, a timer tick could pass for a
    // notice.
    ASSERT_TRUE(s.hearsUPower());
    int heard = 0;
    auto sub = s.notifyChanges([&] { ++heard; });

    // Someone else on the bus sends the same signal from the same path: not heard.
    auto impostorBus = sdbus::createSessionBusConnectionWithAddress(bus.address());
    // The object has UPower's path but sits on a connection that does not own UPower's name, so
    // the sender is all that tells the two signals apart.
    auto impostor = sdbus::createObject(*impostorBus, "/org/freedesktop/UPower/devices/DisplayDevice");
    impostor->registerProperty("Percentage").onInterface("org.freedesktop.UPower.Device").withGetter([] {
        return 1.0;
    });
    impostor->finishRegistration();
    impostor->emitPropertiesChangedSignal("org.freedesktop.UPower.Device", {"Percentage"});
    // Gives the false signal time to arrive and be handled, as checking at once would pass even if
    // it were accepted.
    loop.runUntil(loop.now() + 0.2);
    EXPECT_EQ(heard, 0);

    percentage = 49;
    display->emitPropertiesChangedSignal("org.freedesktop.UPower.Device", {"Percentage"});
    // The notice crosses the bus and then waits for another turn of the loop, so the loop is run
    // until it comes or the limit passes.
    EXPECT_TRUE(loop.runWhileWaiting([&] { return heard == 1; }, pelko::testing::liveLimit));
    upowerBus->leaveEventLoop();
}

TEST(PowerProfilesTest, LowPowerModeIsThePowerSaverProfile) {
    SystemRunLoop loop;
    pelko::testing::PrivateBus bus(loop);
    ASSERT_FALSE(bus.address().empty());
    // No daemon owns the name yet, and the factory gives nothing rather than a mode that is always
    // off.
    EXPECT_FALSE(makePowerProfilesLowPowerMode(loop, sdbus::createSessionBusConnectionWithAddress(bus.address())));

    auto daemonBus = sdbus::createSessionBusConnectionWithAddress(bus.address());
    daemonBus->requestName("net.hadess.PowerProfiles");
    auto daemon = sdbus::createObject(*daemonBus, "/net/hadess/PowerProfiles");
    std::mutex mutex;
    std::string profile = "balanced";
    daemon->registerProperty("ActiveProfile").onInterface("net.hadess.PowerProfiles").withGetter([&] {
        std::lock_guard lock(mutex);
        return profile;
    });
    daemon->finishRegistration();
    daemonBus->enterEventLoopAsync();

    auto mode = makePowerProfilesLowPowerMode(loop, sdbus::createSessionBusConnectionWithAddress(bus.address()));
    ASSERT_TRUE(mode);
    EXPECT_FALSE(mode->isEnabled());
    {
        // The lock is released at the end of this block, before isEnabled: the getter takes the
        // same lock on the daemon's thread, and holding it here would keep the reply from coming.
        std::lock_guard lock(mutex);
        profile = "power-saver";
    }
    // No change signal was sent, so the new profile is seen only because the mode asks the daemon
    // again.
    EXPECT_TRUE(mode->isEnabled());
    // The loop stops first, then the object goes before the connection it was made on. Closing the
    // connection also gives up the daemon's name.
    daemonBus->leaveEventLoop();
    daemon.reset();
    daemonBus.reset();
    EXPECT_FALSE(mode->isEnabled());  // the daemon went away
}
