// The program's own start-up (runApplication) against a private X display, session and system
// bus and sound server: once it has launched, every service that has a Linux form is that form
// in the running program, not the in-memory stand-in that tests drive. A form that only its own
// test reaches is caught here. A service that gains a Linux form adds its row to the table.
#include <gtest/gtest.h>
#include <sdbus-c++/sdbus-c++.h>
#include <signal.h>

#include <functional>
#include <string>
#include <vector>

#include "addons/add_ons.h"
#include "app/desktop.h"
#include "media/screen_power.h"
#include "more_addons/ai_log_reader.h"
#include "notch/activity_views.h"
#include "platform/app_icons.h"
#include "platform/audio_capture.h"
#include "platform/audio_objects.h"
#include "platform/battery_registry.h"
#include "platform/bluetooth_devices.h"
#include "platform/colour_sampler.h"
#include "platform/display_brightness.h"
#include "platform/drag_pasteboard.h"
#include "platform/event_store.h"
#include "platform/event_tap.h"
#include "platform/file_icons.h"
#include "platform/frontmost_app.h"
#include "platform/gamma_ramps.h"
#include "platform/geocoder.h"
#include "platform/global_input.h"
#include "platform/http_client.h"
#include "platform/idle_inhibitor.h"
#include "platform/input_idle.h"
#include "platform/linux/canberra_sound_player.h"
#include "platform/linux/desktop_calendars.h"
#include "platform/linux/file_manager_workspace.h"
#include "platform/linux/helper_http_client.h"
#include "platform/linux/linux_idle_inhibitor.h"
#include "platform/linux/loaded_capture_sessions.h"
#include "platform/linux/loaded_text_recognizer.h"
#include "platform/linux/nominatim_geocoder.h"
#include "platform/linux/pulse_audio_capture.h"
#include "platform/linux/pulse_audio_objects.h"
#include "platform/linux/pulse_recording_apps.h"
#include "platform/linux/status_notifier.h"
#include "platform/linux/sysfs_backlight.h"
#include "platform/linux/sysfs_power_supplies.h"
#include "platform/linux/upower_accessories.h"
#include "platform/linux/xrandr_gamma.h"
#include "platform/linux/xrandr_screens.h"
#include "platform/low_power_mode.h"
#include "platform/memory/memory_system_time_events.h"
#include "platform/menu.h"
#include "platform/microphone.h"
#include "platform/panel_window.h"
#include "platform/pasteboard.h"
#include "platform/paths.h"
#include "platform/picture.h"
#include "platform/power_sources.h"
#include "platform/recording_apps.h"
#include "platform/running_apps.h"
#include "platform/screens.h"
#include "platform/session_lock.h"
#include "platform/shortcuts.h"
#include "platform/sound.h"
#include "platform/system_time_events.h"
#include "platform/testing/fake_bluez.h"
#include "platform/testing/fake_lock_services.h"
#include "platform/testing/fake_udisks2.h"
#include "platform/testing/private_bus.h"
#include "platform/testing/private_pulse_server.h"
#include "platform/testing/test_env.h"
#include "platform/text_recognizer.h"
#include "platform/ui/bitmap.h"
#include "platform/ui/desktop_app_icons.h"
#include "platform/ui/desktop_file_icons.h"
#include "platform/ui/pop_up_menu.h"
#include "platform/uuid.h"
#include "platform/volumes.h"
#include "platform/x11/virtual_display.h"
#include "platform/x11/x11_clipboard.h"
#include "platform/x11/x11_colour_sampler.h"
#include "platform/x11/x11_drag_pasteboard.h"
#include "platform/x11/x11_event_tap.h"
#include "platform/x11/x11_frontmost_app.h"
#include "platform/x11/x11_global_input.h"
#include "platform/x11/x11_input_idle.h"
#include "platform/x11/x11_menu_presenter.h"
#include "platform/x11/x11_panel_window.h"
#include "platform/x11/x11_window_activation.h"
#include "settings/settings_window.h"

namespace pelko {
namespace {

using namespace platform;

// Casts the address, not the reference, so a service of another class gives a null pointer and a
// plain false instead of a std::bad_cast. A class derived from Form counts as Form too. Service is
// deduced from the argument, so a row spells out only the form it expects.
template <class Form, class Service>
bool is(Service& service) {
    return dynamic_cast<Form*>(&service) != nullptr;
}

// One row of the table: a label for the failure message and a question to put to the running
// program. The question is a stored function, so making a row reaches for no service; that happens
// only when the row is run.
struct Wiring {
    const char* service;
    // Must be called while runApplication() is still running, because the shared services it looks
    // at are the ones that start-up put in place.
    std::function<bool()> linuxFormInUse;
    // Marks a Linux form that is built and tested but not yet installed by the program; the work
    // that installs it drops the mark (the test fails while a marked form is in use).
    bool notInstalledYet = false;
};

// The table is built on the first call and kept. Most rows test for the concrete class. Some ask
// only that the service is not the in-memory class, and a few judge by behaviour: an
// authorization, a folder, a decoded picture or a built window. No row carries the notInstalledYet
// mark at present.
const std::vector<Wiring>& wiring() {
    static const std::vector<Wiring> rows = {
        {"screens (XRandR)", [] { return is<XRandrScreens>(ScreensService::shared()); }},
        {"panels (X11)", [] { return is<X11WindowSystem>(WindowSystem::shared()); }},
        {"pointer and buttons (XInput 2)", [] { return is<X11GlobalInput>(GlobalInput::shared()); }},
        {"input idle time (XInput 2 raw events)", [] { return is<X11InputIdle>(InputIdle::shared()); }},
        {"display sleep (DPMS, logind)", [] { return ScreenPower::shared().follows(); }},
        {"drag pasteboard (XDND)", [] { return is<X11DragPasteboard>(DragPasteboard::shared()); }},
        {"window activation (X11)", [] { return is<X11WindowActivation>(WindowActivation::shared()); }},
        {"pop-up menus (X11)", [] { return is<X11MenuPresenter>(ui::MenuPresenter::shared()); }},
        {"session lock (logind, screensaver)", [] { return !is<MemorySessionLock>(SessionLockService::shared()); }},
        {"time notices (timerfd, inotify, logind)",
         [] { return !is<MemorySystemTimeEvents>(SystemTimeEvents::shared()); }},
        {"running applications (/proc)", [] { return is<ProcRunningApps>(RunningApps::shared()); }},
        {"recording applications (PulseAudio)", [] { return is<PulseRecordingApps>(RecordingApps::shared()); }},
        {"sound devices (PulseAudio)", [] { return is<PulseAudioObjects>(AudioObjects::shared()); }},
        {"the visualiser's recording (PulseAudio monitor)",
         [] { return is<PulseAudioCapture>(AudioCapture::shared()); }},
        {"the microphone check's input (PulseAudio default source)",
         [] { return is<PulseMicrophone>(Microphone::shared()); }},
        {"power supplies (sysfs, UPower)", [] { return is<SysfsPowerSupplies>(PowerSources::shared()); }},
        {"battery detail (sysfs)", [] { return is<SysfsPowerSupplies>(BatteryRegistry::shared()); }},
        {"Low Power Mode (power-profiles-daemon)", [] { return !is<MemoryLowPowerMode>(LowPowerMode::shared()); }},
        {"Bluetooth devices (BlueZ)",
         [] { return BluetoothDevices::shared().authorization() == BluetoothDevices::Authorization::allowedAlways; }},
        {"accessory batteries (UPower)", [] { return is<UPowerAccessories>(AccessoryBatteries::shared()); }},
        {"backlight (sysfs), where there is one",
         [] {
             // Where choose() finds no backlight in that folder the row passes whatever form is
             // installed, so a machine without one, such as a desktop computer, does not fail the
             // test.
             return is<SysfsBacklight>(DisplayBrightness::shared()) || !SysfsBacklight::choose("/sys/class/backlight");
         }},
        {"idle inhibitor (screensaver, X server)", [] { return is<LinuxIdleInhibitor>(IdleInhibitor::shared()); }},
        {"clipboard (X11 CLIPBOARD)", [] { return is<X11Clipboard>(Pasteboard::general()); }},
        {"status icon (StatusNotifierItem)", [] { return is<StatusNotifierBar>(StatusBar::system()); }},
        {"removable drives (UDisks2)", [] { return !is<MemoryVolumes>(Volumes::shared()); }},
        {"media keys (X11 grabs, XInput 2)", [] { return is<X11EventTap>(EventTap::shared()); }},
        {"calendars (Evolution Data Server and vdir folders)",
         [] { return is<DesktopEventStore>(EventStore::shared()); }},
        {"reminders (Evolution Data Server's task lists and vdir folders)",
         [] { return is<DesktopReminderStore>(ReminderStore::shared()); }},
        {"alert sounds (libcanberra)", [] { return is<CanberraSoundPlayer>(SoundPlayer::shared()); }},
        {"application icons (desktop entries, icon theme)",
         [] { return is<ui::DesktopAppIcons>(AppIcons::shared()) && bool(appIconLookup()); }},
        {"colour sampler (X11 pointer grab)", [] { return is<X11ColourSampler>(ColourSampler::shared()); }},
        {"pictures from files (the kit's decoders)",
         [] {
             // The fresh UUID in the name keeps two runs at the same time from writing and
             // removing one another's file.
             const auto file = paths::temporary() / ("pelko-wiring-" + Uuid::make().text() + ".png");
             // This row needs a real file: loadPicture() is a function with no shared object whose
             // class could be tested, so only a decoded picture shows that decoding works in the
             // running program.
             ui::Bitmap(2, 2).writePNG(file);
             // The answer is kept before the file is removed, so the clean-up happens whether or
             // not the picture could be read.
             const bool read = loadPicture(file) != nullptr;
             std::filesystem::remove(file);
             return read;
         }},
        {"file icons (MIME database, icon theme)", [] { return is<ui::DesktopFileIcons>(FileIcons::shared()); }},
        {"web requests (pelko-fetch, libcurl)",
         [] { return is<HelperHttpClient>(HttpClient::shared()) && HelperHttpClient::helperPath(); }},
        {"geocoder (Nominatim)", [] { return is<NominatimGeocoder>(Geocoder::shared()); }},
        {"AI session logs (the user's home folder)",
         [] { return AddOns::shared().ai.reader().roots().front().folder == paths::home() / ".claude/projects"; }},
        {"settings window (an X window of the window system)",
         [] {
             auto& settings = SettingsWindow::shared();
             // Unlike the class checks, this row acts on the program. The window is asked about
             // between show() and windowWillClose(), since the question is whether showing the
             // settings really builds one.
             settings.show();
             bool built = settings.hasWindow();
             settings.windowWillClose();
             return built;
         }},
        {"camera (Video4Linux through FFmpeg)", [] { return is<LoadedCaptureSessions>(CaptureSessions::shared()); }},
        {"display ramps (XRandR gamma)", [] { return is<XRandrGamma>(GammaRamps::shared()); }},
        {"application in front (_NET_ACTIVE_WINDOW)", [] { return is<X11FrontmostApp>(FrontmostApp::shared()); }},
        {"text recognition (Tesseract)", [] { return is<LoadedTextRecognizer>(TextRecognizer::shared()); }},
        {"files shown selected (the file manager over D-Bus)",
         [] { return is<FileManagerWorkspace>(Workspace::shared()); }},
        {"shortcuts (the user's folder of programs)", [] { return is<FolderShortcuts>(ShortcutsTool::shared()); }},
    };
    return rows;
}

// The surroundings come first: display, bus with its fake services, sound server, then the
// environment variables that point at them. Only then does runApplication() start, and the rows
// are run from inside its callback. Failures are gathered in lists and compared after the run has
// ended, so one run names every service that is wrong instead of stopping at the first.
TEST(LiveWiringTest, TheRunningProgramUsesTheLinuxFormOfEveryService) {
    if (!VirtualDisplay::available()) GTEST_SKIP() << "Xvfb is not installed; the X tests are skipped";
    auto& loop = RunLoop::main();
    std::string error;
    auto display = VirtualDisplay::start({}, &error);
    // ASSERT leaves the test here, which matters because display is dereferenced further down for
    // its name.
    ASSERT_TRUE(display) << error;
    testing::PrivateBus bus{loop};
    ASSERT_FALSE(bus.address().empty()) << "dbus-daemon did not start";
    // The three fakes join the one private bus. The program will be given that same address for
    // both its session bus and its system bus, so it finds them whichever of the two it looks on.
    testing::FakeLockServices lockServices(bus.address());
    testing::FakeUDisks2 udisks(bus.address());
    testing::FakeBlueZ bluez(bus.address());
    // power-profiles-daemon, as far as Low Power Mode reads it.
    auto profilesBus = sdbus::createSessionBusConnectionWithAddress(bus.address());
    // Owning this name on the private bus is what makes a power-profiles-daemon appear to be
    // running there.
    profilesBus->requestName("net.hadess.PowerProfiles");
    auto profiles = sdbus::createObject(*profilesBus, "/net/hadess/PowerProfiles");
    // The getter is called for each read of the property and gives "balanced", a profile that does
    // not save power. The row for Low Power Mode does not depend on that value, only on which form
    // is installed.
    profiles->registerProperty("ActiveProfile").onInterface("net.hadess.PowerProfiles").withGetter([] {
        return std::string("balanced");
    });
    // Registration has to be finished before the event loop starts, or the object would not be
    // there to answer requests.
    profiles->finishRegistration();
    // Requests are answered on a thread of this connection's own. The test's thread is inside
    // runApplication() during the run and could not serve them, so a blocking read of the profile
    // would wait on itself.
    profilesBus->enterEventLoopAsync();
    // The null sink gives the server an output device called speakers without needing sound
    // hardware.
    testing::PrivatePulseServer sound{loop, {"module-null-sink sink_name=speakers"}};
    ASSERT_TRUE(sound.isRunning()) << "the private PulseAudio server did not start";
    // The three variables must be set before runApplication(), which opens its connections from
    // them. They are declared after the servers they name and so are destroyed before those
    // servers.
    testing::ScopedEnv x("DISPLAY", display->name().c_str());
    testing::ScopedEnv session("DBUS_SESSION_BUS_ADDRESS", bus.address().c_str());
    testing::ScopedEnv system("DBUS_SYSTEM_BUS_ADDRESS", bus.address().c_str());

    // The first list takes rows that should be in their Linux form and are not, the second takes
    // marked rows whose form turns out to be in use. A marked row that is not in use goes in
    // neither.
    std::vector<std::string> stillInMemory, installedButMarked;
    // Without this flag a run that never reached the callback would leave both lists empty and
    // look like a success.
    bool launched = false;
    // The callback runs once the program has launched, with its services installed. The signal
    // raised at its end is what lets runApplication() return; without it the test would stay in
    // the program's loop.
    int status = runApplication({"pelko"}, [&] {
        launched = true;
        for (auto& row : wiring()) {
            bool linux = row.linuxFormInUse();
            if (!linux && !row.notInstalledYet) stillInMemory.push_back(row.service);
            if (linux && row.notInstalledYet) installedButMarked.push_back(row.service);
        }
        ::raise(SIGTERM);  // ends the run as the user's signal would
    });
    // Ends the thread that enterEventLoopAsync() began while the object and connection it serves
    // still exist.
    profilesBus->leaveEventLoop();
    EXPECT_TRUE(launched);
    // Ending by SIGTERM must count as an ordinary end of the program, with status 0.
    EXPECT_EQ(status, 0);
    EXPECT_EQ(stillInMemory, std::vector<std::string>{}) << "the running program uses the in-memory form of these";
    EXPECT_EQ(installedButMarked, std::vector<std::string>{}) << "installed now: drop their notInstalledYet mark";
}

}  // namespace
}  // namespace pelko
