// The program's own sound, brightness and power services on a private sound server, a private
// system bus and a sysfs of the test's making: the view model's monitors and the call monitor
// read what they report.
#include "app/system_services.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "app/notch_view_model_test_support.h"
#include "moments/mic_check.h"
#include "notch/call_monitor.h"
#include "platform/audio_objects.h"
#include "platform/linux/pulse_connection.h"
#include "platform/process.h"
#include "platform/testing/private_bus.h"
#include "platform/testing/private_pulse_server.h"
#include "platform/testing/test_env.h"

namespace pelko {
namespace {

namespace fs = std::filesystem;

void write(const fs::path& file, const std::string& text) {
    fs::create_directories(file.parent_path());
    std::ofstream(file) << text << '\n';
}

class SystemServicesTest : public testing::NotchTestEnvironment {};

TEST_F(SystemServicesTest, TheMonitorsAndTheCallMonitorReadTheMachinesServices) {
    if (!pelko::testing::PrivatePulseServer::available() || !fs::exists("/usr/bin/parecord"))
        GTEST_SKIP() << "no PulseAudio here";
    platform::SystemRunLoop real;
    platform::RunLoop::setMain(&real);
    pelko::testing::PrivateBus bus(real);  // a system bus with no UPower and no logind on it
    pelko::testing::ScopedEnv systemBus("DBUS_SYSTEM_BUS_ADDRESS", bus.address().c_str());
    pelko::testing::PrivatePulseServer server(
        real, {"module-null-sink sink_name=speakers", "module-null-source source_name=mic"});
    ASSERT_TRUE(server.isRunning());
    server.pactl({"set-sink-volume", "speakers", "25%"});
    pelko::testing::TempDir sys;
    write(sys / "backlight" / "acpi_video0" / "type", "firmware");
    write(sys / "backlight" / "acpi_video0" / "max_brightness", "20");
    write(sys / "backlight" / "acpi_video0" / "brightness", "15");
    write(sys / "power" / "BAT0" / "type", "Battery");
    write(sys / "power" / "BAT0" / "capacity", "64");
    write(sys / "power" / "BAT0" / "status", "Discharging");

    auto services = SystemServices::install(real, {sys / "backlight", sys / "power"});
    ASSERT_TRUE(real.runWhileWaiting([&] { return services->sound().isReady(); }, pelko::testing::liveLimit));
    {
        NotchViewModel vm;
        EXPECT_TRUE(real.runWhileWaiting([&] { return vm.volume.level.get() == 0.25f; }, pelko::testing::liveLimit));
        EXPECT_EQ(vm.brightness.level.get(), 0.75f);
        EXPECT_TRUE(vm.brightness.isAvailable());
        EXPECT_TRUE(vm.battery.hasBattery.get());
        EXPECT_EQ(vm.battery.percent.get(), 64);
        EXPECT_FALSE(vm.battery.isPluggedIn.get());

        // A program that records from the microphone is what the call monitor sees.
        platform::Process::Options o;
        o.pipeInput = false;
        o.pipeError = true;
        auto recorder = platform::Process::start(real, "/usr/bin/parecord", {"--device=mic", "--raw", "/dev/null"}, o);
        ASSERT_TRUE(recorder);
        EXPECT_TRUE(
            real.runWhileWaiting([&] { return !CallMonitor::recordingApps().empty(); }, pelko::testing::liveLimit));
        auto apps = CallMonitor::recordingApps();
        ASSERT_EQ(apps.size(), 1u);
        EXPECT_TRUE(apps[0] == "parecord" || apps[0] == "pacat") << apps[0];
    }
    services.reset();
    platform::RunLoop::setMain(&loop);
}

// The registry's microphone check on the program's sound server: a tone played into a null sink
// and heard from its monitor as the default source (a null source only gives silence) lights
// the meter, and silence leaves it dark.
TEST_F(SystemServicesTest, TheMicrophoneCheckHearsTheDefaultSource) {
    if (!pelko::testing::PrivatePulseServer::available()) GTEST_SKIP() << "no PulseAudio here";
    platform::SystemRunLoop real;
    platform::RunLoop::setMain(&real);
    pelko::testing::PrivatePulseServer server(real, {"module-null-sink sink_name=speakers"});
    ASSERT_TRUE(server.isRunning());
    server.pactl({"set-default-source", "speakers.monitor"});
    auto services = SystemServices::install(real);
    ASSERT_TRUE(real.runWhileWaiting([&] { return services->sound().isReady(); }, pelko::testing::liveLimit));
    {
        MicCheck mic(real);
        mic.start();
        ASSERT_EQ(mic.status.get(), MicCheck::Status::listening);
        EXPECT_TRUE(real.runWhileWaiting(
            [&] {
                return server.pactl({"list", "short", "source-outputs"}) != "";
            },
            pelko::testing::liveLimit));
        real.runUntil(real.now() + 0.5);
        EXPECT_EQ(mic.level.get(), 0);  // silence
        EXPECT_FALSE(mic.heard.get());
        server.pactl({"load-module", "module-sine", "sink=speakers", "frequency=440"});
        EXPECT_TRUE(real.runWhileWaiting([&] { return mic.heard.get(); }, pelko::testing::liveLimit))
            << mic.level.get();
        EXPECT_GT(mic.level.get(), MicCheck::heardLevel);
        server.pactl({"unload-module", "module-sine"});
        EXPECT_TRUE(real.runWhileWaiting([&] { return mic.level.get() == 0; }, pelko::testing::liveLimit))
            << mic.level.get();
        mic.stop();
        EXPECT_TRUE(real.runWhileWaiting(
            [&] {
                return server.pactl({"list", "short", "source-outputs"}) == "";
            },
            pelko::testing::liveLimit));

        // With no source at all the check says there is no microphone.
        server.pactl({"unload-module", "module-null-sink"});
        mic.start();
        EXPECT_TRUE(real.runWhileWaiting([&] { return mic.status.get() == MicCheck::Status::unavailable; },
                                         pelko::testing::liveLimit));
        EXPECT_FALSE(mic.isMetering());
    }
    services.reset();
    platform::RunLoop::setMain(&loop);
}

}  // namespace
}  // namespace pelko
