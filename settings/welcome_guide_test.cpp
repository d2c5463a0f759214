// The welcome guide's controller: its pages, the demo it drives on its timers, the login and
// calendar rows, and the first closing that ends onboarding (once per user).
#include "settings/welcome_guide.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "platform/autostart.h"
#include "platform/defaults.h"
#include "platform/event_store.h"
#include "platform/run_loop.h"

namespace pelko {
namespace {

using Page = WelcomeGuide::Page;
using Gesture = WelcomeGuide::Gesture;

// Setting the page alone logs nothing: an entry pairs the presentation with the page held at that
// moment, so the log also checks that the guide sets the page first.
struct RecordingDemo final : WelcomeGuide::Demo {
    std::vector<std::string> shown;  // "page/presentation" after each write of the presentation
    NotchPage page = NotchPage::media;
    int changes = 0;
    bool world = false;
    void setPage(NotchPage p) override { page = p; }
    void setForcedPresentation(NotchPresentation p) override {
        shown.push_back(std::string(page.rawName()) + "/" + std::string(p.rawName()));
    }
    void sendChange() override { ++changes; }
    void showWorldClock() override { world = true; }
};

// Counts in the fixture's variable, because the guide destroys its window while the test still
// needs the number. close() calls straight back into the guide, as the interface asks.
struct CountingWindow final : WelcomeGuide::Window {
    WelcomeGuide& guide;
    int& fronts;
    CountingWindow(WelcomeGuide& g, int& f) : guide(g), fronts(f) {}
    void makeKeyAndOrderFront() override { ++fronts; }
    void close() override { guide.windowWillClose(); }
};

// Puts a hand-driven run loop, in-memory defaults and a memory calendar in place of the shared
// ones. The autostart entry is still a file on disk, so tests that look at it depend on its being
// removed first.
class WelcomeGuideTest : public ::testing::Test {
protected:
    WelcomeGuideTest() {
        platform::RunLoop::setMain(&loop);
        platform::Defaults::setStandard(defaults.get());
        platform::EventStore::setShared(&calendar);
        std::filesystem::remove(platform::autostartEntryPath());
        guide = std::make_unique<WelcomeGuide>();
        WelcomeGuide::setShared(guide.get());
        guide->setMakers(
            [this] {
                // The fixture keeps its own reference, so the log can be read after the guide has
                // dropped the demo.
                demo = std::make_shared<RecordingDemo>();
                return demo;
            },
            [this](WelcomeGuide& g) {
                ++windows;
                return std::make_unique<CountingWindow>(g, fronts);
            });
        guide->onFirstFinish = [this] { ++finishes; };
        guide->onClose = [this] { ++closes; };
        guide->applyAddOns = [this] { ++applies; };
    }
    // The guide leaves the shared slot before it is destroyed, and goes while the loop and stores
    // it uses are still in place.
    ~WelcomeGuideTest() override {
        WelcomeGuide::setShared(nullptr);
        guide.reset();
        platform::EventStore::setShared(nullptr);
        platform::Defaults::setStandard(nullptr);
        platform::RunLoop::setMain(nullptr);
    }

    platform::ManualRunLoop loop;
    std::unique_ptr<platform::Defaults> defaults = platform::Defaults::inMemory();
    platform::MemoryEventStore calendar;
    std::unique_ptr<WelcomeGuide> guide;
    std::shared_ptr<RecordingDemo> demo;
    int windows = 0, fronts = 0, finishes = 0, applies = 0, closes = 0;
};

TEST_F(WelcomeGuideTest, ShowingAgainWhileOpenOnlyBringsTheWindowForward) {
    guide->show();
    EXPECT_EQ(demo->shown, std::vector<std::string>{"media/music"});  // the demo moves at once
    guide->next();
    guide->show();
    EXPECT_EQ(guide->page.get(), Page::howTo);
    EXPECT_EQ(windows, 1);
    EXPECT_EQ(fronts, 2);
    // The step is 2 here: 1 after the first show, then 2 on entering how-to. One tick wraps it to
    // 0; a second timer would have taken it on to 1.
    int step = guide->demoStep();
    loop.advance(WelcomeGuide::demoInterval);
    EXPECT_EQ(guide->demoStep(), (step + 1) % 3);  // one timer, not two
}

TEST_F(WelcomeGuideTest, TheClosedDemoCyclesAndTheHowToDemoOpensEachGesturesPage) {
    guide->show();
    // Three ticks and the immediate first step make four entries and leave the step at 4. The
    // extra 0.01 keeps rounding from losing the last tick.
    loop.advance(3 * WelcomeGuide::demoInterval + 0.01);
    EXPECT_EQ(demo->shown, (std::vector<std::string>{"media/music", "media/open", "media/airpods", "media/volume"}));
    guide->next();  // how-to: the step goes from 4 to 5, so down comes first
    EXPECT_EQ(guide->gesture.get(), Gesture::down);
    EXPECT_EQ(demo->shown.back(), "mirror/open");
    EXPECT_TRUE(demo->world);
    guide->show(Gesture::point);  // a tap on a trackpad
    EXPECT_EQ(demo->shown.back(), "media/open");
    loop.advance(WelcomeGuide::demoInterval);
    EXPECT_EQ(guide->gesture.get(), Gesture::sideways);
    loop.advance(WelcomeGuide::demoInterval);
    EXPECT_EQ(guide->gesture.get(), Gesture::down);
    EXPECT_EQ(demo->shown.back(), "mirror/open");
    // Back to the welcome page with the step at 2: airpods, then volume, music.
    ASSERT_EQ(guide->demoStep(), 2);
    guide->back();
    loop.advance(2 * WelcomeGuide::demoInterval + 0.01);
    EXPECT_EQ(std::vector<std::string>(demo->shown.end() - 3, demo->shown.end()),
              (std::vector<std::string>{"media/airpods", "media/volume", "media/music"}));
}

// Without a camera there is no mirror to teach: the how-to demo goes between the other two.
TEST_F(WelcomeGuideTest, WithoutACameraTheHowToTeachesNoMirror) {
    guide->hasCamera = [] { return false; };
    EXPECT_EQ(guide->gestures(), (std::vector<Gesture>{Gesture::point, Gesture::sideways}));
    guide->show();
    guide->next();
    // The step goes from 1 to 2 on entering how-to, and 2 % 2 is 0, so point comes first. Five
    // ticks then alternate, giving three of each gesture.
    std::vector<Gesture> seen{guide->gesture.get()};
    for (int i = 0; i < 5; ++i) {
        loop.advance(WelcomeGuide::demoInterval);
        seen.push_back(guide->gesture.get());
    }
    EXPECT_EQ(std::count(seen.begin(), seen.end(), Gesture::down), 0);
    EXPECT_GT(std::count(seen.begin(), seen.end(), Gesture::point), 1);
    EXPECT_GT(std::count(seen.begin(), seen.end(), Gesture::sideways), 1);
    for (const auto& shown : demo->shown) EXPECT_NE(shown, "mirror/open");
    // The camera is asked about on each call of gestures(), so a new answer counts at once.
    guide->hasCamera = [] { return true; };
    EXPECT_EQ(guide->gestures().size(), 3u);
}

TEST_F(WelcomeGuideTest, BackOnTheFirstPageDoesNothingAndNextOnTheLastCloses) {
    guide->show();
    guide->back();
    EXPECT_EQ(guide->page.get(), Page::welcome);
    // Three steps lead from welcome to ready, and the fourth call below closes. The loop is never
    // advanced, so the finish and the release of the demo are shown to happen within that call.
    for (int i = 0; i < 3; ++i) guide->next();
    EXPECT_EQ(guide->page.get(), Page::ready);
    guide->next();
    EXPECT_FALSE(guide->isShowing());
    EXPECT_FALSE(guide->demo());
    EXPECT_EQ(finishes, 1);
}

TEST_F(WelcomeGuideTest, TheFirstClosingEndsOnboardingOnceAndRegistersTheLoginItemIfLeftOn) {
    // The same guide serves both passes. Removing the flag makes the second a first closing again,
    // and show() then turns the switch back on before the test sets it.
    for (bool leftOn : {true, false}) {
        SCOPED_TRACE(leftOn);
        defaults->remove("hasSeenWelcomeGuide");
        std::filesystem::remove(platform::autostartEntryPath());
        finishes = applies = 0;
        guide->show();
        // Both settings are tried with the flag unset, so the choice is held in the guide and no
        // entry may appear until close().
        guide->setOpensAtLogin(false);
        if (leftOn) guide->setOpensAtLogin(true);
        EXPECT_FALSE(std::filesystem::exists(platform::autostartEntryPath()));  // not before the end
        guide->close();
        EXPECT_TRUE(defaults->boolForKey("hasSeenWelcomeGuide"));
        EXPECT_EQ(platform::isLoginItemEnabled(), leftOn);
        EXPECT_EQ(finishes, 1);
        // The two advances stop at 7.9 and 8.1 s, on either side of the 8 s delay. They also run
        // the posted step that destroys the window and calls onClose.
        loop.advance(WelcomeGuide::addOnsDelay - 0.1);
        EXPECT_EQ(applies, 0);
        loop.advance(0.2);
        EXPECT_EQ(applies, 1);
    }
    // Later showings and closings only open and close the window.
    std::filesystem::remove(platform::autostartEntryPath());
    guide->show();
    EXPECT_FALSE(guide->opensAtLogin.get());  // the system's state now
    guide->close();
    // Longer than the add-ons delay, so a second call of applyAddOns would have shown up in the
    // count.
    loop.advance(10);
    EXPECT_EQ(finishes, 1);
    EXPECT_EQ(applies, 1);
    EXPECT_EQ(closes, 3);  // each closing, once its window has gone
    EXPECT_FALSE(std::filesystem::exists(platform::autostartEntryPath()));
}

TEST_F(WelcomeGuideTest, AfterOnboardingTheLoginSwitchActsAtOnce) {
    defaults->set("hasSeenWelcomeGuide", platform::PropertyValue(true));
    guide->show();
    // With the flag already set, the entry is written and the status read back inside the call, so
    // no loop turn is needed before the checks.
    guide->setOpensAtLogin(true);
    EXPECT_TRUE(platform::isLoginItemEnabled());
    EXPECT_TRUE(guide->opensAtLogin.get());
    guide->setOpensAtLogin(false);
    EXPECT_FALSE(platform::isLoginItemEnabled());
    // A change made elsewhere shows within the second.
    platform::registerLoginItem("/usr/bin/pelko");
    // The entry was made without the guide, so only the status timer's tick can bring the switch
    // up to date.
    loop.advance(WelcomeGuide::statusInterval);
    EXPECT_TRUE(guide->opensAtLogin.get());
}

TEST_F(WelcomeGuideTest, TheCalendarIsAskedForOnceThenOpensItsSettings) {
    guide->show();
    guide->allowCalendar();
    EXPECT_EQ(calendar.accessRequests, 1);
    EXPECT_EQ(calendar.settingsOpened, 0);
    // Runs the refresh posted by the answer to the request. The access is changed only after that,
    // so the new value has to come from the status timer.
    loop.runUntilIdle();
    calendar.access = platform::CalendarAccess::fullAccess;
    loop.advance(WelcomeGuide::statusInterval);
    EXPECT_EQ(guide->calendarStatus.get(), platform::CalendarAccess::fullAccess);
    calendar.access = platform::CalendarAccess::denied;
    // allowCalendar() goes by the cached status, so it is refreshed to denied first. The next call
    // then opens the settings and the request count stays at 1.
    guide->refreshStatus();
    guide->allowCalendar();
    EXPECT_EQ(calendar.accessRequests, 1);
    EXPECT_EQ(calendar.settingsOpened, 1);
}

// Checks the last valid number and the nearest ones outside the range on both sides.
TEST(WelcomeGuidePages, RawValuesOutsideTheFourGiveNone) {
    EXPECT_EQ(WelcomeGuide::pageFromRaw(3), Page::ready);
    EXPECT_FALSE(WelcomeGuide::pageFromRaw(4));
    EXPECT_FALSE(WelcomeGuide::pageFromRaw(-1));
}

}  // namespace
}  // namespace pelko
