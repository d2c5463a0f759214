#include "selftest/self_test.h"

#include <cstdlib>
#include <filesystem>
#include <iostream>

#include "app/network_services.h"
#include "app/notch_view_model.h"
#include "platform/defaults.h"
#include "platform/display_brightness.h"
#include "platform/idle_inhibitor.h"
#include "platform/linux/linux_idle_inhibitor.h"
#include "platform/linux/loop_bus.h"
#include "platform/linux/sysfs_backlight.h"
#include "platform/paths.h"
#include "platform/run_loop.h"
#include "platform/uuid.h"
#include "selftest/add_on_cases.h"
#include "selftest/add_on_model_cases.h"
#include "selftest/ahead_cases.h"
#include "selftest/ai_cases.h"
#include "selftest/battery_cases.h"
#include "selftest/clock_cases.h"
#include "selftest/edit_shortcut_cases.h"
#include "selftest/file_cases.h"
#include "selftest/link_cases.h"
#include "selftest/lock_cases.h"
#include "selftest/night_cases.h"
#include "selftest/now_playing_cases.h"
#include "selftest/page_cases.h"
#include "selftest/panel_size_cases.h"
#include "selftest/reporter.h"
#include "selftest/weather_cases.h"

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

int runSelfTestCases(std::ostream& out, platform::RunLoop& loop) {
    SelfTestReporter reporter(out);
    Check check = reporter.checker();

    testPanelSizes(check);
    testLockLayout(reporter);
    testWorldOffsets(check);
    testAlarmDates(check, loop);
    testClock(check, loop);
    testCitySearch(check);
    testTimeFormats(check);
    testMeetingLinks(check);
    testWeather(reporter, loop, makeWait(loop));
    {
        // The add-on models' cases keep their files in a folder of their own, removed after.
        std::error_code ec;
        auto folder = platform::paths::temporary() / ("pelko-selftest-" + Uuid::make().text());
        std::filesystem::create_directories(folder, ec);
        Wait wait = makeWait(loop);
        testQuickNotes(check, folder, loop);
        testSystemStats(check, reporter, wait, loop);
        testFocusTimer(check, wait, loop);
        std::filesystem::remove_all(folder, ec);
    }
    testStayAwake(check);
    testFiles(check, makeWait(loop));
    testBatteryDetails(reporter);
    testGallery(check);
    testStarters(check);
    testSymbols(check);
    testPages(check);
    testAIUsage(check, loop, makeWait(loop));
    // FIXME: the rest of the add-on suite and the ahead suite's other groups join as their
    // subsystems are built; the now-playing cases then run in their place among the more add-on groups.
    testBatteryTips(check);
    testBatteryDrain(check, loop);
    testEditShortcuts(check);
    testNowPlaying(check, loop);
    testCovers(check);
    testPreviewBrightness(reporter, loop);
    testNight(check, loop);
    testAhead(check);
    testScreenshots(check);  // the last of the list

    reporter.printSummary();
    return reporter.exitStatus();
}

void runSelfTest() {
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
    // The live weather case reaches the real services; nothing else here goes out.
    static NetworkServices network(platform::RunLoop::main());
    int status = runSelfTestCases(std::cout, platform::RunLoop::main());
    std::cout.flush();
    std::exit(status);
}

}  // namespace pelko
