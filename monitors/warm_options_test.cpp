// The warm screen's settings rows: which show, what the menu offers, names and removals.
#include "monitors/warm_options.h"

#include <gtest/gtest.h>

#include <fstream>

#include "monitors/night_shift.h"
#include "platform/defaults.h"
#include "platform/running_apps.h"
#include "platform/testing/test_env.h"

namespace pelko {
namespace {

using Row = WarmOptions::Row;

// Members are built in order and destroyed in reverse: settings refers to the defaults and options
// to settings, so each must follow what it uses.
struct WarmOptionsTest : ::testing::Test {
    std::unique_ptr<platform::Defaults> defaults = platform::Defaults::inMemory("warm-options");
    Settings settings{*defaults};
    platform::MemoryRunningApps apps;
    WarmOptions options{settings};
    void SetUp() override { platform::RunningApps::setShared(&apps); }
    // The shared pointer must be cleared here, because apps dies with the fixture and later tests
    // would otherwise reach a destroyed object.
    void TearDown() override { platform::RunningApps::setShared(nullptr); }
};

// The first expectation also relies on the schedule being on by default, since the times row
// appears before any setting is written.
TEST_F(WarmOptionsTest, RowsFollowTheScheduleTheListAndTheWay) {
    // Without Night Shift, as on Linux, nothing offers to warm through it.
    EXPECT_EQ(options.rows(), (std::vector<Row>{Row::schedule, Row::times, Row::addApp}));
    // The client lives on this test's stack, so it is unregistered below before it goes out of
    // scope.
    MemoryBlueLightClient client;
    BlueLightClient::setShared(&client);
    EXPECT_EQ(options.rows(),
              (std::vector<Row>{Row::schedule, Row::times, Row::addApp, Row::nightShift, Row::nightShiftHelp}));
    settings.warmSchedule = false;
    settings.warmApps = std::vector<std::string>{"a", "b"};
    settings.warmViaNightShift = true;
    // Two listed identifiers give two app rows; the times row goes with the schedule off, and the
    // help row goes with the Night Shift way on.
    EXPECT_EQ(options.rows(), (std::vector<Row>{Row::schedule, Row::addApp, Row::app, Row::app, Row::nightShift}));
    BlueLightClient::setShared(nullptr);
    // The chip is matched in lower case by the part "m5 max", so the words around it don't matter.
    EXPECT_EQ(WarmOptions::nightShiftLine("Apple M5 Max"),
              "Needed on this Mac, whose screen ignores other ways of changing its colours.");
    EXPECT_EQ(WarmOptions::nightShiftLine("AMD Ryzen 7"),
              "Only if the screen doesn't change colour. Pelko puts your Night Shift settings back afterwards.");
}

TEST_F(WarmOptionsTest, TheMenuOffersDesktopAppsThatDoNotKeepTrueColoursYet) {
    // Each entry covers one rule: GIMP is a built-in editor, kworker has no name below, Figma is
    // listed in the settings, and Firefox runs twice but must be offered once.
    apps.apps = {{1, "org.mozilla.firefox", "/f"}, {2, "org.gimp.GIMP", "/g"},        {3, "kworker", "/k"},
                 {4, "com.figma.Desktop", "/fi"},  {5, "org.gnome.Calculator", "/c"}, {6, "org.mozilla.firefox", "/f"}};
    apps.names = {{1, "firefox"}, {2, "GIMP"}, {4, "Figma"}, {5, "Calculator"}, {6, "firefox"}};
    settings.warmApps = std::vector<std::string>{"com.figma.Desktop"};
    EXPECT_EQ(options.running(), (std::vector<WarmOptions::App>{{"org.gnome.Calculator", "Calculator"},
                                                                {"org.mozilla.firefox", "firefox"}}));
    // Adding to the list is enough to take Firefox off the menu, as running() reads the setting
    // afresh.
    options.add("org.mozilla.firefox");
    EXPECT_EQ(options.running(), (std::vector<WarmOptions::App>{{"org.gnome.Calculator", "Calculator"}}));
}

TEST_F(WarmOptionsTest, RemovingTakesEveryCopyAndKeepsTheOrder) {
    // The repeated identifier stands both between other entries and at the end, so the test
    // catches a removal that stops at the first match.
    settings.warmApps = std::vector<std::string>{"a", "gone.app", "b", "gone.app"};
    EXPECT_EQ(WarmOptions::name("gone.app"), "gone.app");  // no such application: its identifier
    options.remove("gone.app");
    EXPECT_EQ(settings.warmApps.get(), (std::vector<std::string>{"a", "b"}));
}

TEST_F(WarmOptionsTest, AnInstalledApplicationIsNamedByItsDesktopEntry) {
    pelko::testing::TempDir dir;
    std::filesystem::create_directories(dir / "applications");
    // The file's name without its extension is the identifier looked up, and the Name key is the
    // expected result.
    std::ofstream(dir / "applications" / "org.example.Paint.desktop") << "[Desktop Entry]\nName=Paint\nExec=paint\n";
    pelko::testing::ScopedEnv data("XDG_DATA_DIRS", dir.path().c_str());
    EXPECT_EQ(WarmOptions::name("org.example.Paint"), "Paint");
}

TEST(WarmOptionsTimes, PickersShowTodaysTimeAndWriteMinutesBack) {
    pelko::testing::ScopedEnv tz("TZ", "UTC");
    Date today = 1'767'474'000;  // 2026-01-03 21:00 UTC
    // 1'767'398'400 is midnight UTC of that day, 21 hours before today, so 420 minutes must land 7
    // hours after it.
    EXPECT_EQ(WarmOptions::pickerDate(420, today), 1'767'398'400 + 7 * 3600);
    // 21 * 60 + 30 = 1290.
    EXPECT_EQ(WarmOptions::minutes(1'767'398'400 + 21 * 3600 + 30 * 60), 1290);
}

}  // namespace
}  // namespace pelko
