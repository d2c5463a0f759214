// The guide's views: Flow's lines, the add-ons page's chips as a new user meets them, and a
// picture of each page against a reference a person has looked at.
#include "app/welcome_view.h"

#include <gtest/gtest.h>

#include "core/settings.h"
#include "platform/defaults.h"
#include "platform/event_store.h"
#include "platform/run_loop.h"
#include "platform/screens.h"
#include "platform/testing/test_env.h"
#include "platform/ui/offscreen_host.h"
#include "platform/ui/testing/picture_test.h"

namespace pelko {
namespace {

using namespace ui;

std::vector<LayoutSubview> items(std::vector<Size> sizes) {
    std::vector<LayoutSubview> out;
    for (Size s : sizes) out.push_back({[s](const ProposedSize&) { return s; }});
    return out;
}

TEST(FlowLayout, EmptyTakesTheProposedWidthAndNoHeight) {
    Flow flow{8};
    EXPECT_EQ(flow.sizeThatFits({300, std::nullopt}, {}), (Size{300, 0}));
    EXPECT_EQ(flow.sizeThatFits(ProposedSize::unspecified(), {}), (Size{560, 0}));
}

TEST(FlowLayout, WrapsWhenTheNextWouldPassTheWidthAndCentresEachLine) {
    Flow flow{8};
    auto three = items({{100, 32}, {100, 32}, {100, 20}});
    auto lines = flow.lines(three, 300);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].size(), 2u);
    EXPECT_EQ(flow.sizeThatFits({300, std::nullopt}, three), (Size{300, 32 + 8 + 20}));
    auto placed = flow.placeSubviews({0, 0, 300, 60}, {300, 60}, three);
    EXPECT_EQ(placed[0].origin, (Point{150 - 104, 0}));
    EXPECT_EQ(placed[1].origin, (Point{150 - 104 + 108, 0}));
    EXPECT_EQ(placed[2].origin, (Point{100, 40}));
    EXPECT_EQ(placed[2].proposal, (ProposedSize{100, 20}));
    // Exactly reaching the width stays on the line; one wider than the width stands alone.
    EXPECT_EQ(flow.lines(items({{146, 10}, {146, 10}}), 300).size(), 1u);
    EXPECT_EQ(flow.lines(items({{400, 10}, {10, 10}}), 300).size(), 2u);
}

class WelcomeViewTest : public ::testing::Test {
protected:
    // The tree's resources hold no add-on pictures (the build draws those beside the program), so
    // the pages show the stand-in for a missing picture whatever the build has drawn so far.
    pelko::testing::ScopedEnv resources{"PELKO_RESOURCES", PELKO_TREE_RESOURCES};
    WelcomeViewTest() {
        platform::RunLoop::setMain(&loop);
        platform::Defaults::setStandard(defaults.get());
        Settings::setShared(&settings);
        platform::EventStore::setShared(&calendar);
        platform::ScreensService::setShared(&screens);
        platform::ScreenInfo main;
        main.frame = main.visibleFrame = {0, 0, 1440, 900};
        screens.list = {main};
        settings.addOns = AddOn::starters();
        guide.setMakers([] { return std::make_shared<WelcomeDemo>(); }, {});
        WelcomeGuide::setShared(&guide);
    }
    ~WelcomeViewTest() override {
        WelcomeGuide::setShared(nullptr);
        platform::ScreensService::setShared(nullptr);
        platform::EventStore::setShared(nullptr);
        Settings::setShared(nullptr);
        platform::Defaults::setStandard(nullptr);
        platform::RunLoop::setMain(nullptr);
    }
    // Presses the element as the accessibility action does.
    bool press(const std::string& label) {
        for (auto& e : elements())
            if (e.label == label && e.action) {
                e.action();
                return true;
            }
        return false;
    }
    std::vector<AccessibilityElement> elements() {
        host.update(WelcomeView(guide, welcomeDemoModel(guide)), {kWelcomeWidth, kWelcomeHeight});
        return host.accessibilityElements();
    }
    platform::ManualRunLoop loop;
    std::unique_ptr<platform::Defaults> defaults = platform::Defaults::inMemory();
    Settings settings{*defaults};
    platform::MemoryEventStore calendar;
    platform::MemoryScreens screens;
    WelcomeGuide guide;
    OffscreenHost host{1, {}, &loop};
};

TEST_F(WelcomeViewTest, ANewUserIsOfferedTheStartersThenEveryAddOn) {
    settings.addOns = std::set<AddOn>{};
    guide.show();
    guide.next();
    guide.next();
    std::vector<std::string> labels;
    for (auto& e : elements()) labels.push_back(e.label);
    std::vector<std::string> expected;
    for (AddOn a : AddOn::gallery())
        if (AddOn::starters().count(a)) expected.push_back(std::string(a.title()));
    expected.push_back("See all 25");
    auto first = std::find(labels.begin(), labels.end(), expected.front());
    ASSERT_NE(first, labels.end());
    EXPECT_EQ(std::vector<std::string>(first, first + long(expected.size())), expected);
    EXPECT_EQ(expected.size(), 11u);

    // A click on an off chip turns it on and shows it; the line follows.
    ASSERT_TRUE(press(std::string(AddOn(AddOn::weather).title())));
    EXPECT_TRUE(settings.addOns.get().count(AddOn::weather));
    loop.advance(0.3);
    ASSERT_TRUE(press("See all 25"));
    loop.advance(0.3);
    size_t chipsShown = 0;
    for (auto& e : elements())
        for (AddOn a : AddOn::allCases())
            if (e.label == a.title()) ++chipsShown;
    EXPECT_GE(chipsShown, 25u);
    for (auto& e : elements()) EXPECT_NE(e.label, "See all 25");
}

TEST_F(WelcomeViewTest, TheLineJoinsTitleAndTagline) {
    AddOn w = AddOn::whereWasI;
    EXPECT_EQ(AddOnsPageState::line(w), std::string(w.title()) + " " + std::string(w.tagline()) + ".");
}

TEST_F(WelcomeViewTest, TheButtonsFollowThePage) {
    guide.show();
    auto labels = [&] {
        std::vector<std::string> out;
        for (auto& e : elements())
            if (e.label == "Back" || e.label == "Continue" || e.label == "Start Using Pelko") out.push_back(e.label);
        return out;
    };
    EXPECT_EQ(labels(), std::vector<std::string>{"Continue"});
    for (int i = 0; i < 3; ++i) guide.next();
    EXPECT_EQ(labels(), (std::vector<std::string>{"Back", "Start Using Pelko"}));
    ASSERT_TRUE(press("Start Using Pelko"));
    EXPECT_FALSE(guide.isShowing());
}

TEST_F(WelcomeViewTest, AClickOnAButtonThatIsFadingInPressesIt) {
    // Through the pointer, as a user clicks, right after the page turned: the buttons that come
    // with the new page are still fading in.
    guide.show();
    auto click = [&](const std::string& label) {
        elements();
        return ui::testing::pressLabelled(host, label);
    };
    ASSERT_TRUE(click("Continue"));
    EXPECT_EQ(guide.page.get(), WelcomeGuide::Page::howTo);
    ASSERT_TRUE(click("Back"));
    EXPECT_EQ(guide.page.get(), WelcomeGuide::Page::welcome);
    for (int i = 0; i < 3; ++i) guide.next();
    ASSERT_TRUE(click("Start Using Pelko"));
    EXPECT_FALSE(guide.isShowing());
}

class WelcomePictures : public WelcomeViewTest, public ::testing::WithParamInterface<int> {};

TEST_P(WelcomePictures, MatchTheReference) {
    guide.show();
    for (int i = 0; i < GetParam(); ++i) guide.next();
    loop.advance(1);
    OffscreenHost pictures(1, {}, &loop);
    Bitmap picture = pictures.render(WelcomeView(guide, welcomeDemoModel(guide)), {kWelcomeWidth, kWelcomeHeight});
    const char* names[] = {"welcome_page", "how_to_page", "add_ons_page", "ready_page"};
    EXPECT_TRUE(ui::testing::matchesReference(picture, std::string("app/testdata/") + names[GetParam()] + ".png"));
}

INSTANTIATE_TEST_SUITE_P(EveryPage, WelcomePictures, ::testing::Values(0, 1, 2, 3));

}  // namespace
}  // namespace pelko
