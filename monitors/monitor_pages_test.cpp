// The monitors' pages: what the drives page says and offers for each drive state.
#include <gtest/gtest.h>
#include <unicode/locid.h>

#include "monitors/battery_advanced.h"
#include "monitors/battery_samples.h"
#include "monitors/drives_page.h"
#include "monitors/mirror_view.h"
#include "monitors/warm_page.h"
#include "platform/defaults.h"
#include "platform/run_loop.h"
#include "platform/testing/test_env.h"
#include "platform/time_zone.h"
#include "platform/ui/offscreen_host.h"
#include "platform/ui/testing/picture_test.h"

namespace pelko {
namespace {

using namespace ui;
using ui::testing::matchesReference;

// The reference pictures in these tests are all rendered through this, so changing the colours
// here means making every one of them again.
Bitmap inNotch(const View& view, Size size) {
    return renderView(
        view.background(View(ui::Color::black)).foregroundStyle(ui::Color::white).colorScheme(ColorScheme::dark), size);
}

// The second argument to `Drives` drops the work it is handed, so nothing is carried out behind a
// test. The tests set `drives` and `state` directly and look at what the page makes of them.
struct DrivesPageTest : ::testing::Test {
    platform::ManualRunLoop loop;
    Drives drives{loop, [](std::function<void()>) {}};
    void SetUp() override { drives.isDemo = true; }

    // Lays the page out afresh at each call, so a test can change the drives and ask again.
    // Elements without width are left out, as they take no room on the page.
    std::vector<std::string> labels() {
        OffscreenHost host(1);
        host.update(DrivesPage{drives}.body(), {400, 200});
        std::vector<std::string> out;
        for (auto& e : host.accessibilityElements())
            if (e.frame.width() > 0) out.push_back(e.label);
        return out;
    }
    // Compares whole labels, so "Eject All" does not pass for "Eject".
    bool offers(const std::string& label) {
        auto l = labels();
        return std::find(l.begin(), l.end(), label) != l.end();
    }
};

const Drives::Drive holiday{"/Volumes/HOLIDAY", "HOLIDAY", 41'200'000'000, 64'000'000'000, false};
const Drives::Drive camera{"/Volumes/CAMERA", "CAMERA", 2'100'000'000, 32'000'000'000, false};

// A blocked drive names the apps that hold it, or says "Something" when none is known. An ejected
// drive and one without a state fall back to the sizes, counted in units of 1,000: 2,100,000,000
// bytes read as 2.1 GB. Without a total, or with a total of 0, there is no line at all.
TEST(DrivesPageTexts, DetailLineByStateAndSizes) {
    Drives::State two = Drives::Blocked{"CAMERA", {"Preview", "Music"}};
    Drives::State none = Drives::Blocked{"CAMERA", {}};
    Drives::State ejected = Drives::Ejected{"CAMERA"};
    EXPECT_EQ(DrivesPage::detail(camera, &two), "Preview and Music still using it");
    EXPECT_EQ(DrivesPage::detail(camera, &none), "Something is still using it. Close it and try again.");
    EXPECT_EQ(DrivesPage::detail(camera, &ejected), "2.1 GB free of 32 GB");
    EXPECT_EQ(DrivesPage::detail(camera, nullptr), "2.1 GB free of 32 GB");
    EXPECT_EQ(DrivesPage::detail({"/Volumes/X", "X", 5, std::nullopt, false}, nullptr), std::nullopt);
    EXPECT_EQ(DrivesPage::detail({"/Volumes/X", "X", 5, 0, false}, nullptr), std::nullopt);
}

TEST(DrivesPageTexts, TheBarShowsTheUsedShare) {
    // With 5 of 100 free, the used share is 0.95, and 0.95 × 44 = 41.8, where 44 is the bar's full
    // length. If either size is unknown there is no bar.
    EXPECT_NEAR(*DrivesPage::usedLength({"/V", "V", 5, 100, false}), 41.8, 1e-9);
    EXPECT_EQ(DrivesPage::usedLength({"/V", "V", std::nullopt, 100, false}), std::nullopt);
    EXPECT_EQ(DrivesPage::usedLength({"/V", "V", 5, std::nullopt, false}), std::nullopt);
}

TEST_F(DrivesPageTest, EjectAllOnlyWithTwoDrives) {
    drives.drives = std::vector<Drives::Drive>{holiday};
    EXPECT_TRUE(offers("Eject"));
    EXPECT_FALSE(offers("Eject All"));
    drives.drives = std::vector<Drives::Drive>{holiday, camera};
    EXPECT_TRUE(offers("Eject All"));
}

TEST_F(DrivesPageTest, EjectingShowsProgressAndBlockedOffersTryAgain) {
    drives.drives = std::vector<Drives::Drive>{camera};
    // States are kept apart from the drives and found by the drive's id; a drive with no entry has
    // the plain Eject button.
    drives.state = std::map<std::string, Drives::State>{{camera.id(), Drives::Ejecting{}}};
    EXPECT_TRUE(offers("In progress"));
    EXPECT_FALSE(offers("Eject"));
    drives.state = std::map<std::string, Drives::State>{{camera.id(), Drives::Blocked{"CAMERA", {"Preview"}}}};
    EXPECT_TRUE(offers("Try Again"));
}

// The empty page promises that unplugging is safe only after an ejection; a state left by a
// blocked drive keeps the general hint.
TEST(DrivesPageTexts, TheEmptyPageSaysWhenItIsSafeToUnplug) {
    EXPECT_EQ(DrivesPage::emptyDetail({}), "USB sticks, SD cards and disks show here.");
    EXPECT_EQ(DrivesPage::emptyDetail({{"/V", Drives::Blocked{"V", {}}}}), "USB sticks, SD cards and disks show here.");
    EXPECT_EQ(DrivesPage::emptyDetail({{"/V", Drives::Ejected{"V"}}}), "Safe to unplug.");
}

TEST_F(DrivesPageTest, PictureOfTwoDrivesOneBlockedAndAFullOne) {
    Drives::Drive full{"/Volumes/BACKUP", "BACKUP", 3'000'000'000, 60'000'000'000, true};
    drives.drives = std::vector<Drives::Drive>{holiday, camera, full};
    drives.state = std::map<std::string, Drives::State>{{camera.id(), Drives::Blocked{"CAMERA", {"Preview"}}}};
    EXPECT_TRUE(matchesReference(inNotch(DrivesPage{drives}.body().padding(12), {420, 210}),
                                 "monitors/testdata/drives_page.png"));
}

// The scale runs from 0.15 to 1, not from 0. Halfway along, 113 of 226, is 0.15 + 0.5 × 0.85 =
// 0.575, and positions beyond either end hold at that end. The knob travels 200 of the 226, and
// the spoken percentage counts from the lower end, so 0.15 reads as 0.
TEST(WarmSliderTest, DragsHoldAtTheEndsAndAccessibilityReadsPercent) {
    EXPECT_EQ(WarmSlider::valueAt(0, 226), 0.15);
    EXPECT_EQ(WarmSlider::valueAt(-50, 226), 0.15);
    EXPECT_EQ(WarmSlider::valueAt(500, 226), 1.0);
    EXPECT_NEAR(WarmSlider::valueAt(113, 226), 0.575, 1e-9);
    EXPECT_EQ(WarmSlider::knob(0.15, 226), 0);
    EXPECT_EQ(WarmSlider::knob(1, 226), 200);
    EXPECT_EQ(WarmSlider::valueText(0.15), "0 percent");
    EXPECT_EQ(WarmSlider::valueText(1), "100 percent");
    // A step that would pass an end stops exactly on it.
    EXPECT_EQ(WarmSlider::adjusted(0.95, true), 1.0);
    EXPECT_EQ(WarmSlider::adjusted(0.2, false), 0.15);
}

// The page on a warm screen of its own, whose displays are a stand-in.
struct WarmPageTest : ::testing::Test {
    // Does nothing with the factors it is given, so the tests leave the real displays alone.
    struct Tables final : DisplayTables {
        bool isChanged() const override { return false; }
        void scale(ChannelFactors) override {}
        void restore() override {}
        void forget() override {}
    };
    // The zone is set before anything reads the clock, so the fixed time is 21:00 locally as well.
    // The order of these members matters: the settings need the defaults, and the warm screen
    // needs the loop.
    pelko::testing::ScopedEnv tz{"TZ", "UTC"};
    platform::ManualRunLoop loop{1'767'474'000};  // Saturday 21:00 UTC
    std::unique_ptr<platform::Defaults> defaults = platform::Defaults::inMemory("warm-page");
    Settings settings{*defaults};
    WarmScreen warm{loop, std::make_unique<Tables>(), nullptr, false};
    void SetUp() override { Settings::setShared(&settings); }
    // The shared pointer is cleared here because `settings` is destroyed with the fixture.
    void TearDown() override { Settings::setShared(nullptr); }
    std::vector<std::string> labels() {
        OffscreenHost host(1);
        host.update(WarmPage{warm, settings}.body(loop.now()), {430, 150});
        std::vector<std::string> out;
        for (auto& e : host.accessibilityElements())
            if (e.frame.width() > 0) out.push_back(e.label);
        return out;
    }
};

// Walks one page through its states, each step keeping what the earlier ones set. Warmth on screen
// offers Turn Off and none offers Warm Up, while a choice made by hand adds the way back to the
// schedule.
TEST_F(WarmPageTest, ButtonsFollowTheWarmthTheChoiceAndThePause) {
    warm.isDemo = true;
    warm.showing = 0.55;
    EXPECT_EQ(labels(), ((std::vector<std::string>{"Turn Off", "Warmth", "Times and Apps"})));
    EXPECT_EQ((WarmPage{warm, settings}.footer()), "Every evening");
    warm.choice = WarmScreen::Choice::natural;
    warm.showing = 0.0;
    EXPECT_EQ(labels(), ((std::vector<std::string>{"Warm Up", "Warmth", "Back to Schedule", "Times and Apps"})));
    EXPECT_EQ((WarmPage{warm, settings}.footer()), "Changed by hand");
    settings.warmSchedule = false;
    // The choice by hand is still in place, so this also shows that a schedule switched off takes
    // precedence over it in the footer.
    EXPECT_EQ((WarmPage{warm, settings}.footer()), "Only when you ask");
    warm.pausedFor = std::string("Shotwell");
    // While an app pauses the warmth, both the switch and the way back to the schedule disappear,
    // although the choice still stands.
    EXPECT_EQ(labels(), ((std::vector<std::string>{"Warmth", "Times and Apps"})));
}

TEST_F(WarmPageTest, PictureWarmAndPaused) {
    warm.isDemo = true;
    warm.showing = 0.55;
    EXPECT_TRUE(matchesReference(inNotch(WarmPage{warm, settings}.body(loop.now()).padding(14), {430, 160}),
                                 "monitors/testdata/warm_page.png"));
    warm.showing = 0.0;
    warm.pausedFor = std::string("Shotwell");
    EXPECT_TRUE(matchesReference(inNotch(WarmPage{warm, settings}.body(loop.now()).padding(14), {430, 160}),
                                 "monitors/testdata/warm_page_paused.png"));
}

// The mirror's page when the camera did not start: its message and Try Again, which starts again.
TEST(MirrorViewTest, AnUnavailableCameraOffersTryAgain) {
    // A camera that never starts: each session refuses to configure. `made` counts the sessions
    // asked for, which is how the test sees a retry.
    struct NoCamera final : platform::CaptureSessions {
        struct Session final : platform::CaptureSession {
            bool configure() override { return false; }
            void startRunning() override {}
            void stopRunning() override {}
            bool isRunning() const override { return false; }
        };
        int made = 0;
        std::shared_ptr<platform::CaptureSession> make(platform::RunLoop&) override {
            ++made;
            return std::make_shared<Session>();
        }
        bool hasDevice() override { return false; }
    } none;
    platform::CaptureSessions::setShared(&none);
    platform::ManualRunLoop loop;
    {
        // The inner block ends the mirror's life before the shared sessions are taken away and
        // before the loop goes.
        CameraMirror camera(loop);
        camera.setRunning(true);
        // Already unavailable without the loop having run, so a refused configuration is reported
        // within `setRunning` itself.
        ASSERT_EQ(camera.status.get(), CameraMirror::Status::unavailable);
        EXPECT_TRUE(matchesReference(inNotch(MirrorView(camera).padding(14), {380, 262}),
                                     "monitors/testdata/mirror_unavailable.png"));
        OffscreenHost host(1);
        host.update(MirrorView(camera), {380, 262});
        for (auto& e : host.accessibilityElements())
            if (e.label == "Try Again") e.action();
        // One session from `setRunning`, one from pressing Try Again.
        EXPECT_EQ(none.made, 2);  // a fresh session was tried
        camera.demoImage = demoMirrorImage();
        EXPECT_EQ(camera.demoImage.get()->width, 800);
        EXPECT_EQ(camera.demoImage.get()->height, 600);
    }
    platform::CaptureSessions::setShared(nullptr);
}

}  // namespace
}  // namespace pelko

namespace pelko {
namespace {

using Fact = BatteryAdvanced::Fact;

using pelko::testing::ScopedLocale;

std::vector<std::string> captions(const std::vector<Fact>& facts) {
    std::vector<std::string> out;
    for (auto& f : facts) out.push_back(f.id);
    return out;
}

// Points into the caller's vector, or is null when the fact is missing. With a vector made in the
// same expression, the result is good only until that expression ends.
const Fact* fact(const std::vector<Fact>& facts, const std::string& id) {
    for (auto& f : facts)
        if (f.id == id) return &f;
    return nullptr;
}

// A negative `flow` is power leaving the battery, in watts; a positive one is charging. The time
// is fixed at 125 minutes, so a missing "Time left" comes from the flow and not from a missing
// time.
BatteryDetail discharging(double flow, std::optional<double> load = std::nullopt) {
    BatteryDetail d;
    d.flow = flow;
    d.load = load;
    d.minutesLeft = 125;
    return d;
}

TEST(BatteryAdvancedFacts, InOrderAndOnlyWhenKnown) {
    ScopedLocale locale("en_US");
    // Without a reading: the charge from the monitor and the low-power mode.
    EXPECT_EQ(BatteryAdvanced::facts(BatteryDetail(), 64, false),
              (std::vector<Fact>{{"Charge", "64%", std::nullopt}, {"Low Power Mode", "Off", std::nullopt}}));

    // Every reading is present and the battery is charging at 38 W, so the minutes appear as "Full
    // in" and not as "Time left".
    BatteryDetail all;
    all.cycles = 1234;
    all.ratedCycles = 1000;
    all.flow = 38.0;
    all.celsius = 31.1;
    all.minutesLeft = 42;
    all.chargerWatts = 94;
    all.load = 16.825;
    // Built in the current time zone, so that the month shown cannot slip to a neighbouring one.
    all.made = platform::TimeZone::current().date(2020, 5, 14, 0, 0);
    auto f = BatteryAdvanced::facts(all, 72, true);
    EXPECT_EQ(captions(f), (std::vector<std::string>{"Charge cycles", "Charge", "Temperature", "Full in", "Charger",
                                                     "Using now", "Low Power Mode", "Made"}));
    EXPECT_EQ(f[0], (Fact{"Charge cycles", "1,234", "of 1,000"}));
    EXPECT_EQ(f[1], (Fact{"Charge", "72%", "Charging"}));
    // The unit is the weather's: that of the locale the environment names.
    {
        // 31.1 °C is 87.98 °F, shown as 88. `ScopedLocale` stays at en_US in this block and the
        // next, so the change of unit comes from `LC_ALL` alone.
        pelko::testing::ScopedEnv us("LC_ALL", "en_US.UTF-8");
        EXPECT_EQ(BatteryAdvanced::facts(all, 72, true)[2].value, "88°F");
    }
    {
        pelko::testing::ScopedEnv uk("LC_ALL", "en_GB.UTF-8");
        EXPECT_EQ(BatteryAdvanced::facts(all, 72, true)[2].value, "31°C");
    }
    EXPECT_EQ(f[3], (Fact{"Full in", "42 min", std::nullopt}));
    EXPECT_EQ(f[4].value, "94 W");
    // Rounded to whole watts from 16.825. The load is what the machine uses, separate from the 38
    // W going into the battery.
    EXPECT_EQ(f[5].value, "17 W");
    EXPECT_EQ(f[6].value, "On");
    EXPECT_EQ(f[7].value, "May 2020");
}

TEST(BatteryAdvancedFacts, TemperatureTimeAndPowerRules) {
    struct Heat {
        double celsius;
        const char* note;
    };
    // The limits belong to the lower band: 35.0 is still Normal and 45.0 still Warm, and a tenth
    // more moves each up.
    for (auto [c, note] : {Heat{45.0, "Warm"}, Heat{45.1, "Hot"}, Heat{35.0, "Normal"}, Heat{35.1, "Warm"}}) {
        BatteryDetail d;
        d.celsius = c;
        EXPECT_EQ(fact(BatteryAdvanced::facts(d, 50, false), "Temperature")->note, note) << c;
    }
    EXPECT_EQ(BatteryAdvanced::duration(59), "59 min");
    // From 60 minutes on the hours appear, and the minutes stay even when they are 0.
    EXPECT_EQ(BatteryAdvanced::duration(60), "1 hr 0 min");
    EXPECT_EQ(BatteryAdvanced::duration(125), "2 hr 5 min");

    auto f = BatteryAdvanced::facts(discharging(-9.6), 50, false);
    // On battery the flow stands in for the load: -9.6 loses its sign and rounds to 10. A known
    // load wins over it, as the 12.4 W below shows.
    EXPECT_EQ(fact(f, "Using now")->value, "10 W");
    EXPECT_EQ(fact(f, "Time left")->value, "2 hr 5 min");
    EXPECT_EQ(fact(BatteryAdvanced::facts(discharging(-9.6, 12.4), 50, false), "Using now")->value, "12 W");
    // A trickle of 0.4 W is neither charging nor a time.
    auto trickle = BatteryAdvanced::facts(discharging(0.4), 50, false);
    EXPECT_FALSE(fact(trickle, "Charge")->note);
    EXPECT_FALSE(fact(trickle, "Full in"));
    EXPECT_FALSE(fact(trickle, "Time left"));
}

// Compares the last day with the first as shares of the design capacity: 4800 of 5000 is 96%, 4600
// is 92%, so the drop is 4%. A rise, an empty history or an unknown design capacity gives no text.
TEST(BatteryAdvancedTrend, TheDropSinceTheFirstDay) {
    ScopedLocale locale("en_US");
    const Date march = platform::TimeZone::current().date(2024, 3, 10, 12, 0);
    BatteryDetail d;
    d.design = 5000;
    std::vector<BatteryHistory::Day> falling{{march, 4800, 10}, {march + 86400 * 90, 4600, 80}};
    EXPECT_EQ(BatteryAdvanced::trend(d, falling), "Down 4% since Mar 2024");
    std::vector<BatteryHistory::Day> rising{{march, 4600, 10}, {march + 86400, 4800, 11}};
    EXPECT_FALSE(BatteryAdvanced::trend(d, rising));
    EXPECT_FALSE(BatteryAdvanced::trend(d, {}));
    EXPECT_FALSE(BatteryAdvanced::trend(BatteryDetail(), falling));  // no design capacity
    EXPECT_FALSE(BatteryAdvanced::trend(std::nullopt, falling));
}

struct BatteryAdvancedPicture : ::testing::Test {
    platform::ManualRunLoop loop{1'797'336'000};
    platform::MemoryPowerSources sources;
    BatteryMonitor battery{sources};
    // Code that asks the main loop for the time gets the fixed one, which keeps the picture the
    // same on every run. It is withdrawn in `TearDown` because the loop belongs to the fixture.
    void SetUp() override { platform::RunLoop::setMain(&loop); }
    void TearDown() override { platform::RunLoop::setMain(nullptr); }
};

TEST_F(BatteryAdvancedPicture, RingVerdictAndSixFacts) {
    ScopedLocale locale("en_GB");
    // The older machine's reading: worn, charging, with every fact but the last two shown.
    auto older = battery_samples::olderMachine();
    // Both entries must be in the table before `d` is built from it.
    older["DesignCycleCount9C"] = 1000;
    older["PowerTelemetryData"] = platform::PropertyDictionary{{"SystemLoad", 16825}};
    BatteryDetail d(older);
    int backs = 0;
    BatteryAdvanced page{battery, d, [&] { ++backs; }};
    // All eight facts are made; the page itself cuts them to six. "Made" comes last, so its
    // absence from the labels below shows the cut.
    EXPECT_EQ(page.facts(d).size(), 8u);
    EXPECT_EQ(page.facts(d)[1].value, "50%");  // from the demo's own charge
    OffscreenHost host(1);
    host.update(page.body(loop.now()), {440, 150});
    std::vector<std::string> labels;
    for (auto& e : host.accessibilityElements()) labels.push_back(e.label);
    EXPECT_NE(std::find(labels.begin(), labels.end(), "Laptop battery health, 76 percent"), labels.end());
    EXPECT_EQ(std::find(labels.begin(), labels.end(), "Made, May 2020"), labels.end());  // only six reach the grid
    EXPECT_TRUE(matchesReference(inNotch(page.body(loop.now()).padding(EdgeInsets{6, 16, 14, 16}), {460, 170}),
                                 "monitors/testdata/battery_advanced.png"));
}

}  // namespace
}  // namespace pelko
