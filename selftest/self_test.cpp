#include "selftest/self_test.h"

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <set>

#include "app/network_services.h"
#include "app/notch_view_model.h"
#include "core/settings.h"
#include "platform/defaults.h"
#include "platform/display_brightness.h"
#include "platform/idle_inhibitor.h"
#include "platform/linux/linux_idle_inhibitor.h"
#include "platform/linux/loop_bus.h"
#include "platform/linux/sysfs_backlight.h"
#include "platform/paths.h"
#include "platform/run_loop.h"
#include "platform/uuid.h"
#include "platform/x11/x11_connection.h"
#include "platform/x11/x11_panel_window.h"
#include "selftest/add_on_cases.h"
#include "selftest/add_on_model_cases.h"
#include "selftest/ahead_cases.h"
#include "selftest/ai_cases.h"
#include "selftest/battery_cases.h"
#include "selftest/camera_cases.h"
#include "selftest/clock_cases.h"
#include "selftest/edit_shortcut_cases.h"
#include "selftest/file_cases.h"
#include "selftest/link_cases.h"
#include "selftest/lock_cases.h"
#include "selftest/moment_cases.h"
#include "selftest/more_addon_cases.h"
#include "selftest/night_cases.h"
#include "selftest/notch_cases.h"
#include "selftest/now_playing_cases.h"
#include "selftest/panel_size_cases.h"
#include "selftest/reporter.h"
#include "selftest/tool_cases.h"
#include "selftest/update_cases.h"
#include "selftest/weather_cases.h"
#include "selftest/where_cases.h"

namespace pelko {

// Passes by surviving: a brightness change reaches no observer of a view model that is gone.
void testPreviewBrightness(SelfTestReporter& reporter, platform::RunLoop& loop) {
    { NotchViewModel gone; }
    NotchViewModel held;
    auto& brightness = held.brightness;
    if (brightness.isAvailable()) {
        float level = brightness.level.get();
        brightness.set(level > 0.5f ? level - 0.07f : level + 0.07f);
        loop.runUntil(loop.now() + 0.6);
        brightness.set(level);
        loop.runUntil(loop.now() + 0.6);
    }
    reporter.reportLine("PASS brightness changes after a preview model is gone");
}

namespace {

// The second half of the add-on suite's groups: the camera area, activities and companions, then
// the more add-ons' cases, on the suite's folder.
void testMore(const Check& check, SelfTestReporter& reporter, const std::filesystem::path& folder, const Wait& wait,
              platform::RunLoop& loop) {
    (void)folder;
    testCameraAreas(check, wait, loop);
    testBatteryDetails(reporter);
    testGallery(check);
    testUpdates(check, loop);
    testStarters(check);
    testSymbols(check);
    testAIUsage(check, loop, wait);
    testDeviceBatteries(check, loop);
    testReminders(check, loop);
    testCalculator(check);
    {
        // The teleprompter and launcher share one private suite, never the user's.
        auto suite = platform::Defaults::inMemory("pelko-test-" + Uuid::make().text());
        testTeleprompter(check, *suite, loop.now());
        testBreathing(check);
        testLauncher(check, *suite);
    }
    testNowPlaying(check, loop);
    testWhereWasI(check);
    testMoments(check);
    testCovers(check);
    testTextRecognition(check);
}

// The notch's pages, pairs, calls and swipes, the tape, then the add-on models, on the shared
// settings store in preview mode: what the cases change is put back and never saved.
void testAddOns(const Check& check, SelfTestReporter& reporter, platform::RunLoop& loop) {
    std::error_code ec;
    auto folder = platform::paths::temporary() / ("pelko-test-" + Uuid::make().text());
    std::filesystem::create_directories(folder, ec);
    Wait wait = makeWait(loop);
    auto& settings = Settings::shared();
    const bool wasPreview = settings.isPreview;
    settings.isPreview = true;
    const auto addOns = settings.addOns.get();
    const auto pageOrder = settings.pageOrder.get();
    const auto hiddenPages = settings.hiddenPages.get();
    const bool opensOnFirstPage = settings.opensOnFirstPage.get();
    const auto liveExtras = settings.liveExtras.get();
    const auto leadActivity = settings.leadActivity.get();
    settings.leadActivity = std::nullopt;
    settings.addOns = std::set<AddOn>{};
    settings.pageOrder = NotchPage::defaultOrder();
    settings.hiddenPages = std::set<NotchPage>{};
    settings.opensOnFirstPage = true;
    {
        NotchViewModel vm;
        testPagesAndTabs(check, vm, wait);
        testPairing(check, vm);
        testCalls(check, reporter, loop);
        testLockLayout(reporter);
        testSwipes(check, vm, wait);
        testTape(check, reporter, vm, wait, loop);

        testWeather(reporter, loop, wait);
        testQuickNotes(check, folder, loop);
        testSystemStats(check, reporter, wait, loop);
        testFocusTimer(check, wait, loop);
        testStayAwake(check);
        testFiles(check, wait);
        testMore(check, reporter, folder, wait, loop);
    }
    settings.addOns = addOns;
    settings.pageOrder = pageOrder;
    settings.hiddenPages = hiddenPages;
    settings.opensOnFirstPage = opensOnFirstPage;
    settings.liveExtras = liveExtras;
    settings.leadActivity = leadActivity;
    settings.isPreview = wasPreview;
    std::filesystem::remove_all(folder, ec);
}

}  // namespace

int runSelfTestCases(std::ostream& out, platform::RunLoop& loop) {
    SelfTestReporter reporter(out);
    Check check = reporter.checker();

    testPanelSizes(check);
    testWorldOffsets(check);
    testAlarmDates(check, loop);
    testClock(check, loop);
    testCitySearch(check);
    testTimeFormats(check);
    testMeetingLinks(check);
    testBatteryTips(check);
    testBatteryDrain(check, loop);
    testEditShortcuts(check);
    testPreviewBrightness(reporter, loop);
    testAddOns(check, reporter, loop);
    testNight(check, loop);
    testAhead(check, loop);
    testScreenshots(check);  // the last of the list

    reporter.printSummary();
    return reporter.exitStatus();
}

void runSelfTest() {
    // Virtual time, as the tests have it: a wait turns the loop without waiting for the clock.
    static platform::ManualRunLoop loop{platform::SystemRunLoop().now()};
    platform::RunLoop::setMain(&loop);
    // Everything the cases make (the view models' clocks, the settings store) stays off the
    // user's saved state: the standard suite is a private one that is never written.
    static auto privateDefaults = platform::Defaults::inMemory("pelko.selftest.standard");
    platform::Defaults::setStandard(privateDefaults.get());
    // Stay awake is checked against the desktop itself, as the program would reach it.
    static auto inhibitor = platform::makeLinuxIdleInhibitor();
    platform::IdleInhibitor::setShared(inhibitor.get());
    // The brightness case changes the built-in panel's brightness, where there is one, and puts it back.
    const std::filesystem::path backlights = "/sys/class/backlight";
    static std::unique_ptr<platform::SysfsBacklight> backlight;
    if (platform::SysfsBacklight::choose(backlights))
        backlight = std::make_unique<platform::SysfsBacklight>(platform::RunLoop::main(), backlights,
                                                               platform::LoopBus::connect(true, "backlight"));
    platform::DisplayBrightness::setShared(backlight.get());
    // On a display the notch cases lay their panel out as an X window of it (never shown).
    static std::unique_ptr<platform::X11Connection> display;
    static std::unique_ptr<platform::X11WindowSystem> windows;
    const char* name = std::getenv("DISPLAY");
    if (name && *name && (display = platform::X11Connection::open(platform::RunLoop::main()))) {
        windows = std::make_unique<platform::X11WindowSystem>(*display);
        platform::WindowSystem::setShared(windows.get());
    }
    // The live weather case reaches the real services; nothing else here goes out.
    static NetworkServices network(platform::RunLoop::main());
    int status = runSelfTestCases(std::cout, platform::RunLoop::main());
    std::cout.flush();
    std::exit(status);
}

}  // namespace pelko
