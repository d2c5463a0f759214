/*
 * Drives the cover with in-memory windows, input, idle times and inhibitor and a hand-moved clock,
 * then checks its panels, timer interval, log lines and light. play and pause feed reports to the
 * now-playing model, lock starts the cover, and step moves time so that the timer polls the input.
 * The shared services have to be in place before lockArt first builds the object. Two shorter
 * tests at the end check ScreenLight and ScreenPower on their own.
 */
#include "media/lock_art.h"

#include <gtest/gtest.h>

#include "addons/add_on.h"
#include "core/diagnostic_log.h"
#include "core/settings.h"
#include "media/screen_power.h"
#include "media/testing/now_playing_fixture.h"
#include "platform/defaults.h"
#include "platform/files.h"
#include "platform/global_input.h"
#include "platform/input_idle.h"
#include "platform/memory/memory_idle_inhibitor.h"
#include "platform/memory/memory_system_time_events.h"

using namespace pelko;
using namespace pelko::testing;

namespace {

class LockArtTest : public NowPlayingTest {
protected:
    LockArtTest() {
        platform::WindowSystem::setShared(&windows);
        platform::GlobalInput::setShared(&input);
        platform::InputIdle::setShared(&idle);
        platform::IdleInhibitor::setShared(&inhibitor);
        ScreenPower::setShared(&power);
        Settings::setShared(&settings);
        settings.addOns = std::set<AddOn>{AddOn::lockArt};
        // The log file may already hold earlier lines; logged reads only what comes after this
        // point.
        logStart = logText().size();
    }
    ~LockArtTest() override {
        // art may still have a panel up and hold the light, so it goes while the in-memory
        // services are still set.
        art.reset();
        Settings::setShared(nullptr);
        ScreenPower::setShared(nullptr);
        platform::IdleInhibitor::setShared(nullptr);
        platform::InputIdle::setShared(nullptr);
        platform::GlobalInput::setShared(nullptr);
        platform::WindowSystem::setShared(nullptr);
    }

    LockArt& lockArt() {
        // Built at first use, so a test can change settings, battery or model first. The notch is
        // 185 wide, closed unless notchOpen is set, with no inset.
        if (!art)
            art = std::make_unique<LockArt>(
                loop, LockArt::Notch{model(), volume, battery, [this] { return notchOpen; }, [] { return 0.0; },
                                     [] {
                                         return Size{185, 32};
                                     }});
        return *art;
    }
    // A playing track with a cover, as the helper reports one.
    void play(const std::string& title = "One") {
        model().handleSystem(
            report(title, SystemNowPlaying::Update::Artwork::Kind::newImage, pictureBytes(64, {0xff3b30})));
        loop.runUntilIdle();
    }
    void pause() {
        // Same title and artwork unchanged: the pause alone is reported, so the cover has no other
        // reason to go.
        auto u = report(model().title.get());
        u.playing = false;
        u.artwork.kind = SystemNowPlaying::Update::Artwork::Kind::unchanged;
        model().handleSystem(u);
        loop.runUntilIdle();
    }
    void lock() {
        lockArt().locked(screen, layer);
        loop.runUntilIdle();
    }
    // A press and release at a point of the screen, from its top left.
    void click(double x, double y) {
        // Input points count y from the bottom: a click at (100, 100) on this 956-high screen goes
        // to y 856.
        input.moveTo({screen.minX() + x, screen.maxY() - y});
        input.press();
        // While the cover is up, 0.1 s spans two fast ticks, so watch sees the button down and
        // then up, and the next click counts as a new press.
        step(0.1);
        input.release();
        step(0.1);
    }
    void step(double seconds) {
        loop.advance(seconds);
        loop.runUntilIdle();
    }
    std::string logText() { return platform::readFile(artLog().file).value_or(""); }
    std::vector<std::string> logged() {
        std::vector<std::string> lines;
        std::string text = logText().substr(logStart);
        for (size_t at = 0; at < text.size();) {
            size_t end = text.find('\n', at);
            std::string line = text.substr(at, end - at);
            // "time  message"
            // The sharpening's line comes from its worker whenever that finishes: not part of the order.
            if (auto gap = line.find("  ");
                gap != std::string::npos && !line.substr(gap + 2).starts_with("Lock Screen cover sharpened"))
                lines.push_back(line.substr(gap + 2));
            at = end == std::string::npos ? text.size() : end + 1;
        }
        return lines;
    }
    int asides() {
        int n = 0;
        for (auto& l : logged()) n += l.starts_with("Lock Screen cover put aside");
        return n;
    }

    platform::MemoryWindowSystem windows;
    platform::MemoryGlobalInput input{loop};
    platform::MemoryInputIdle idle{loop};
    platform::MemoryIdleInhibitor inhibitor;
    ScreenPower power;
    std::unique_ptr<platform::Defaults> defaults = platform::Defaults::inMemory();
    Settings settings{*defaults};
    VolumeMonitor volume;
    BatteryMonitor battery;
    MemoryLockScreenLayer layer;
    Rect screen{0, 0, 1470, 956};
    bool notchOpen = false;
    size_t logStart = 0;
    std::unique_ptr<LockArt> art;
};

TEST_F(LockArtTest, TheCoverShowsWhileMusicPlaysAndGoesAfterThirtySecondsPaused) {
    play();
    lock();
    auto* cover = lockArt().coverPanel();
    ASSERT_NE(cover, nullptr);
    EXPECT_EQ(cover->frame(), screen);
    EXPECT_TRUE(cover->isVisible());
    EXPECT_FALSE(cover->ignoresMouseEvents());
    EXPECT_EQ(layer.shown, std::vector<platform::PanelWindow*>{cover});
    EXPECT_EQ(lockArt().tickInterval(), LockArt::fastTick);
    EXPECT_EQ(logged(), std::vector<std::string>{"Lock Screen cover shown, artwork 64 pixels wide"});

    pause();
    // 29 s leaves the cover up; 1.1 s more makes 30.1, past pauseLimit, which the timer notices
    // without another report.
    step(29);
    EXPECT_NE(lockArt().coverPanel(), nullptr);
    step(1.1);
    EXPECT_EQ(lockArt().coverPanel(), nullptr);
    // Still locked, so the timer goes on slowly although no panel is up.
    EXPECT_EQ(lockArt().tickInterval(), LockArt::slowTick);
    play();
    EXPECT_NE(lockArt().coverPanel(), nullptr);

    lockArt().unlocked();
    EXPECT_EQ(lockArt().coverPanel(), nullptr);
    EXPECT_EQ(lockArt().tickInterval(), std::nullopt);
    EXPECT_TRUE(windows.panels().empty());
}

TEST_F(LockArtTest, NothingShowsWithoutArtworkATrackOrTheAddOn) {
    model().handleSystem(report("One"));  // no cover yet: the player's icon stands in
    icons.icons.clear();
    lock();
    const bool iconShown = lockArt().coverPanel() != nullptr;
    // Either outcome is accepted: the cover has to show exactly when the model has some artwork.
    EXPECT_EQ(iconShown, model().artwork.get() != nullptr);
    lockArt().unlocked();

    model().handleSystem(SystemNowPlaying::Update{});  // nothing plays
    lock();
    EXPECT_EQ(lockArt().coverPanel(), nullptr);
    // The lock was taken up although nothing shows, so the slow timer runs.
    EXPECT_EQ(lockArt().tickInterval(), LockArt::slowTick);
    lockArt().unlocked();

    play();
    // One reason at a time: first the add-on is on but this is a preview, then it is no preview
    // but the add-on is off. In both, locked returns before keeping the layer, so not even the
    // slow timer runs.
    for (auto off : {0, 1}) {
        settings.addOns = off ? std::set<AddOn>{} : std::set<AddOn>{AddOn::lockArt};
        settings.isPreview = !off;
        lock();
        EXPECT_EQ(lockArt().coverPanel(), nullptr);
        EXPECT_EQ(lockArt().tickInterval(), std::nullopt);
        lockArt().unlocked();
    }
}

struct AsideCase {
    const char* name;
    double after;  // seconds after the cover appeared
    bool key;      // a key, else a click at (x, y)
    double x, y;
    const char* reason;  // nullptr: the cover stays
};

class PutAside : public LockArtTest, public ::testing::WithParamInterface<AsideCase> {};

// Plays one key or click and, if it counts, goes the whole way round: sheet down, cover closed,
// player shown, cover brought back.
TEST_P(PutAside, KeysAndClicksOutsideTheControlsPutTheCoverAside) {
    const auto c = GetParam();
    play();
    lock();
    step(c.after);
    if (c.key) {
        idle.keyDown();
        step(0.1);
    } else {
        click(c.x, c.y);
    }
    const bool aside = c.reason != nullptr;
    EXPECT_EQ(lockArt().sheet.isDown.get(), aside);
    EXPECT_EQ(asides(), aside ? 1 : 0);
    if (!aside) return;
    EXPECT_EQ(logged().back(), std::string("Lock Screen cover put aside (") + c.reason + ")");
    ASSERT_NE(lockArt().coverPanel(), nullptr);
    EXPECT_TRUE(lockArt().coverPanel()->ignoresMouseEvents());  // click-through while it slides
    // The slide takes 0.45 s and the cover was put aside in an earlier step, so this reaches its
    // end.
    step(0.45);
    EXPECT_EQ(lockArt().coverPanel(), nullptr);
    auto* player = lockArt().playerPanel();
    ASSERT_NE(player, nullptr);
    // Centred, x is (1470 − 380) / 2 = 545; y, counted from the bottom, is 956 − 755.24 = 200.76.
    EXPECT_EQ(player->frame(), Rect(545, 956 - 0.79 * 956, 380, 132));
    EXPECT_EQ(lockArt().tickInterval(), LockArt::slowTick);
    // The player's artwork brings the cover back, sheet up.
    lockArt().sheet.bringBack();
    EXPECT_EQ(lockArt().playerPanel(), nullptr);
    ASSERT_NE(lockArt().coverPanel(), nullptr);
    EXPECT_FALSE(lockArt().sheet.isDown.get());
}

// The controls' corner lies at 735 − 0.19 × 1470 = 455.7 across and 0.6 × 956 = 573.6 down, so the
// click at 435.7, 563.6 is within the 24 and 12 spared around it. The closed notch's zone runs
// from 592.5 to 877.5 and is 38 high: 867, 20 is in it and 735, 45 is below it. The early key and
// click fall before the 1 s and 0.5 s after which they count.
INSTANTIATE_TEST_SUITE_P(Cases, PutAside,
                         ::testing::Values(AsideCase{"keyInTheFirstSecond", 0.5, true, 0, 0, nullptr},
                                           AsideCase{"keyLater", 1.5, true, 0, 0, "key"},
                                           AsideCase{"clickTooSoon", 0.2, false, 100, 100, nullptr},
                                           AsideCase{"clickOnTheControls", 1, false, 735, 700, nullptr},
                                           AsideCase{"clickJustInsideTheSparedEdge", 1, false, 735 - 0.19 * 1470 - 20,
                                                     0.6 * 956 - 10, nullptr},
                                           AsideCase{"clickOnTheClosedNotch", 1, false, 735 + 92 + 40, 20, nullptr},
                                           AsideCase{"clickElsewhere", 1, false, 100, 100, "click"},
                                           AsideCase{"clickBelowTheNotchZone", 1, false, 735, 45, "click"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(LockArtTest, AHeldButtonCountsOnceAndTwoWaysAsideLogOnce) {
    play();
    lock();
    step(1);
    input.moveTo({735, 956 - 700.0});  // on the controls
    input.press();
    step(0.2);
    // mouseWasDown_ was set by the press on the controls, so moving off them with the button held
    // is no new press.
    input.moveTo({100, 856});  // held, moved off them
    step(0.2);
    EXPECT_FALSE(lockArt().sheet.isDown.get());
    input.release();
    step(0.1);
    lockArt().sheet.putAside();
    // Lands during the slide, when the sheet is already down, so nothing more is logged.
    click(100, 100);
    EXPECT_EQ(asides(), 1);
    EXPECT_EQ(logged().back(), "Lock Screen cover put aside (button)");
    // Unlocking while it slides: everything closes, and the slide's end finds nothing.
    lockArt().unlocked();
    step(1);
    EXPECT_EQ(lockArt().coverPanel(), nullptr);
    EXPECT_EQ(lockArt().playerPanel(), nullptr);
    // Once aside, it stays aside for the lock, across a pause that hid it.
    lock();
    EXPECT_NE(lockArt().coverPanel(), nullptr);  // a new lock begins with the cover
}

TEST_F(LockArtTest, TheLightHoldsWhileMusicPlaysForTenQuietMinutesOnBattery) {
    auto held = [&] { return inhibitor.count() == 1 && lockArt().light.isOn(); };
    battery.hasBattery = true;
    battery.isPluggedIn = false;
    play();
    lock();
    // The light is checked at most about once a second, so each change is given 1.2 s to show.
    step(1.2);
    EXPECT_TRUE(held());
    EXPECT_GT(inhibitor.activity, 0);
    EXPECT_EQ(inhibitor.listedHolds(), std::vector<std::string>{"Pelko: Lock Screen cover"});
    step(300);
    idle.event();  // input at 5 minutes: quiet only from here
    // About 661 s since the cover appeared but 360 since the input: the shorter time counts, so
    // the light holds.
    step(360);
    EXPECT_TRUE(held());
    // Now about 961 s and 660 s, both past the limit of 600.
    step(300);
    EXPECT_FALSE(held());
    EXPECT_EQ(inhibitor.count(), 0u);
    battery.isPluggedIn = true;  // plugged in, it stays whatever the time
    step(1.2);
    EXPECT_TRUE(held());
    // Pausing, the setting, sleeping displays: each lets go.
    pause();
    step(1.2);
    EXPECT_FALSE(held());
    play();
    step(1.2);
    EXPECT_TRUE(held());
    settings.lockArtStaysOn = false;
    step(1.2);
    EXPECT_FALSE(held());
    settings.lockArtStaysOn = true;
    step(1.2);
    EXPECT_TRUE(held());
    power.isAsleep = true;
    // No time passes here: the posted call to pace stops the timer and lets go of the light
    // without waiting for a tick.
    loop.runUntilIdle();
    EXPECT_FALSE(held());
    EXPECT_EQ(lockArt().tickInterval(), std::nullopt);
    power.isAsleep = false;
    loop.runUntilIdle();
    step(1.2);
    EXPECT_TRUE(held());
    lockArt().unlocked();
    EXPECT_EQ(inhibitor.count(), 0u);
}

// Takes a ScreenLight on its own through repeated, refused and sleeping requests, and ends with a
// hold that its destructor must release.
TEST(ScreenLightTest, TwoRequestsHoldOnceAndOneReleaseLetsGo) {
    platform::MemoryIdleInhibitor inhibitor;
    platform::IdleInhibitor::setShared(&inhibitor);
    ScreenPower power;
    ScreenPower::setShared(&power);
    {
        ScreenLight light;
        light.set(true);
        light.set(true);
        EXPECT_TRUE(light.isOn());
        EXPECT_EQ(inhibitor.count(), 1u);
        // Each request declares activity, but the second finds the hold already there: two
        // declarations, one hold.
        EXPECT_EQ(inhibitor.activity, 2);
        light.set(false);
        EXPECT_FALSE(light.isOn());
        EXPECT_EQ(inhibitor.count(), 0u);
        // A refused hold is tried again at the next request; the activity is declared regardless.
        inhibitor.refuses = true;
        light.set(true);
        EXPECT_FALSE(light.isOn());
        inhibitor.refuses = false;
        light.set(true);
        EXPECT_TRUE(light.isOn());
        // Asked while the displays sleep: it lets go instead.
        power.isAsleep = true;
        light.set(true);
        EXPECT_FALSE(light.isOn());
        EXPECT_EQ(inhibitor.count(), 0u);
        power.isAsleep = false;
        light.set(true);
    }
    EXPECT_EQ(inhibitor.count(), 0u);  // and when it goes
    ScreenPower::setShared(nullptr);
    platform::IdleInhibitor::setShared(nullptr);
}

TEST(ScreenPowerTest, FollowsTheDisplaysAndWakesWithTheMachine) {
    platform::ManualRunLoop loop;
    platform::MemoryDisplayPower displays;
    platform::MemorySystemTimeEvents events;
    ScreenPower power;
    int changes = 0;
    auto counted = power.isAsleep.sinkChanges([&](bool) { ++changes; });
    displays.asleep = true;
    // Reads the displays at once: isAsleep is true before any time passes.
    power.follow(loop, displays, events);
    EXPECT_TRUE(power.isAsleep.get());
    displays.asleep = false;
    loop.advance(ScreenPower::checkInterval + 0.5);
    EXPECT_FALSE(power.isAsleep.get());
    // Ten more intervals with the same answer add nothing; the two changes are falling asleep and
    // waking.
    loop.advance(10 * ScreenPower::checkInterval);
    EXPECT_EQ(changes, 2);  // no notice for an unchanged answer
    // A server that cannot tell: awake, and only the machine's wake is heard.
    displays.asleep = std::nullopt;
    // Set by hand, as follow gets no answer and leaves the value alone; that way the wake event
    // has something to clear.
    power.isAsleep = true;
    power.follow(loop, displays, events);
    EXPECT_TRUE(power.isAsleep.get());
    events.wake();
    EXPECT_FALSE(power.isAsleep.get());
    power.stop();
    EXPECT_FALSE(power.follows());
}

}  // namespace
