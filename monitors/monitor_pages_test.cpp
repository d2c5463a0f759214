// The monitors' pages: what the drives page says and offers for each drive state.
#include <gtest/gtest.h>

#include "monitors/drives_page.h"
#include "monitors/mirror_view.h"
#include "monitors/warm_page.h"
#include "platform/defaults.h"
#include "platform/run_loop.h"
#include "platform/testing/test_env.h"
#include "platform/ui/offscreen_host.h"
#include "platform/ui/testing/picture_test.h"

namespace pelko {
namespace {

using namespace ui;
using ui::testing::matchesReference;

Bitmap inNotch(const View& view, Size size) {
    return renderView(
        view.background(View(ui::Color::black)).foregroundStyle(ui::Color::white).colorScheme(ColorScheme::dark), size);
}

struct DrivesPageTest : ::testing::Test {
    platform::ManualRunLoop loop;
    Drives drives{loop, [](std::function<void()>) {}};
    void SetUp() override { drives.isDemo = true; }

    std::vector<std::string> labels() {
        OffscreenHost host(1);
        host.update(DrivesPage{drives}.body(), {400, 200});
        std::vector<std::string> out;
        for (auto& e : host.accessibilityElements())
            if (e.frame.width() > 0) out.push_back(e.label);
        return out;
    }
    bool offers(const std::string& label) {
        auto l = labels();
        return std::find(l.begin(), l.end(), label) != l.end();
    }
};

const Drives::Drive holiday{"/Volumes/HOLIDAY", "HOLIDAY", 41'200'000'000, 64'000'000'000, false};
const Drives::Drive camera{"/Volumes/CAMERA", "CAMERA", 2'100'000'000, 32'000'000'000, false};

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
    drives.state = std::map<std::string, Drives::State>{{camera.id(), Drives::Ejecting{}}};
    EXPECT_TRUE(offers("In progress"));
    EXPECT_FALSE(offers("Eject"));
    drives.state = std::map<std::string, Drives::State>{{camera.id(), Drives::Blocked{"CAMERA", {"Preview"}}}};
    EXPECT_TRUE(offers("Try Again"));
}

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

TEST(WarmSliderTest, DragsHoldAtTheEndsAndAccessibilityReadsPercent) {
    EXPECT_EQ(WarmSlider::valueAt(0, 226), 0.15);
    EXPECT_EQ(WarmSlider::valueAt(-50, 226), 0.15);
    EXPECT_EQ(WarmSlider::valueAt(500, 226), 1.0);
    EXPECT_NEAR(WarmSlider::valueAt(113, 226), 0.575, 1e-9);
    EXPECT_EQ(WarmSlider::knob(0.15, 226), 0);
    EXPECT_EQ(WarmSlider::knob(1, 226), 200);
    EXPECT_EQ(WarmSlider::valueText(0.15), "0 percent");
    EXPECT_EQ(WarmSlider::valueText(1), "100 percent");
    EXPECT_EQ(WarmSlider::adjusted(0.95, true), 1.0);
    EXPECT_EQ(WarmSlider::adjusted(0.2, false), 0.15);
}

// The page on a warm screen of its own, whose displays are a stand-in.
struct WarmPageTest : ::testing::Test {
    struct Tables final : DisplayTables {
        bool isChanged() const override { return false; }
        void scale(ChannelFactors) override {}
        void restore() override {}
        void forget() override {}
    };
    pelko::testing::ScopedEnv tz{"TZ", "UTC"};
    platform::ManualRunLoop loop{1'767'474'000};  // Saturday 21:00 UTC
    std::unique_ptr<platform::Defaults> defaults = platform::Defaults::inMemory("warm-page");
    Settings settings{*defaults};
    WarmScreen warm{loop, std::make_unique<Tables>(), nullptr, false};
    void SetUp() override { Settings::setShared(&settings); }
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
    EXPECT_EQ((WarmPage{warm, settings}.footer()), "Only when you ask");
    warm.pausedFor = std::string("Shotwell");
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
        CameraMirror camera(loop);
        camera.setRunning(true);
        ASSERT_EQ(camera.status.get(), CameraMirror::Status::unavailable);
        EXPECT_TRUE(matchesReference(inNotch(MirrorView(camera).padding(14), {380, 262}),
                                     "monitors/testdata/mirror_unavailable.png"));
        OffscreenHost host(1);
        host.update(MirrorView(camera), {380, 262});
        for (auto& e : host.accessibilityElements())
            if (e.label == "Try Again") e.action();
        EXPECT_EQ(none.made, 2);  // a fresh session was tried
        camera.demoImage = demoMirrorImage();
        EXPECT_EQ(camera.demoImage.get()->width, 800);
        EXPECT_EQ(camera.demoImage.get()->height, 600);
    }
    platform::CaptureSessions::setShared(nullptr);
}

}  // namespace
}  // namespace pelko
