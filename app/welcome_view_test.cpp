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

// Only what this machine can do is taught and offered: no mirror without a camera, and the
// lock-screen cover's chip greyed, off and saying why when pointed at.
TEST_F(WelcomeViewTest, WithoutACameraNoMirrorIsTaughtAndTheCoversChipIsGreyed) {
    guide.hasCamera = [] { return false; };
    guide.show();
    guide.next();
    auto labels = [&] {
        std::vector<std::string> out;
        for (auto& e : elements()) out.push_back(e.label);
        return out;
    };
    auto shown = labels();
    EXPECT_NE(std::find(shown.begin(), shown.end(), "Swipe for more"), shown.end());
    EXPECT_EQ(std::find(shown.begin(), shown.end(), "Swipe down for a mirror"), shown.end());

    guide.next();
    const std::string cover(AddOn(AddOn::lockArt).title());
    for (auto& e : elements()) {
        if (e.label == cover) {
            EXPECT_FALSE(e.action);
        }
    }
    ui::testing::pressLabelled(host, cover);
    EXPECT_EQ(settings.addOns.get(), AddOn::starters());
    EXPECT_EQ(AddOnsPageState::line(AddOn::lockArt), cover + ". Nothing shows over a Linux lock screen.");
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

// The node of that identity's end, anywhere in the tree.
const RenderNode* findEnding(const RenderNode* node, const std::string& end) {
    if (!node) return nullptr;
    if (node->identity.ends_with(end)) return node;
    for (const auto& c : node->children)
        if (auto* found = findEnding(c.get(), end)) return found;
    return nullptr;
}

struct ScreenCase {
    double width, height, scale;
};

class DemoFits : public WelcomeViewTest, public ::testing::WithParamInterface<ScreenCase> {};

// Whatever the screen, the demo notch lies whole inside its drawn desktop on the welcome and
// how-to pages: no pixel of its black body reaches the desktop's sides or its bottom.
TEST_P(DemoFits, TheDemoNotchLiesInsideItsDesktopOnBothPages) {
    const ScreenCase c = GetParam();
    platform::ScreenInfo main;
    main.frame = main.visibleFrame = {0, 0, c.width, c.height};
    main.backingScale = c.scale;
    screens.list = {main};
    guide.show();  // the demo takes the screen's layout when it is made
    OffscreenHost pictures(c.scale, {}, &loop);
    auto inside = [&](const std::string& what) {
        loop.advance(2);
        Bitmap shot = pictures.render(WelcomeView(guide, welcomeDemoModel(guide)), {kWelcomeWidth, kWelcomeHeight});
        const RenderNode* desktop = findEnding(pictures.renderTree(), "#guide-desktop");
        ASSERT_TRUE(desktop) << what;
        const Rect r = desktop->presented.frame;
        // The band just inside the outline: the two sides below the menu bar, and the bottom.
        auto black = [&](double x, double y) {
            uint32_t p = shot.pixel(int(x * c.scale), int(y * c.scale));
            return ((p >> 16) & 0xff) < 12 && ((p >> 8) & 0xff) < 12 && (p & 0xff) < 12;
        };
        int touching = 0;
        for (double y = r.minY() + 24; y < r.maxY() - 18; y += 0.5)
            touching += black(r.minX() + 2, y) + black(r.maxX() - 2.5, y);
        for (double x = r.minX() + 18; x < r.maxX() - 18; x += 0.5) touching += black(x, r.maxY() - 2.5);
        EXPECT_EQ(touching, 0) << what << " on " << c.width << " x " << c.height << " at " << c.scale;
    };
    for (int step = 0; step < 4; ++step) {
        guide.advanceDemo();
        inside("the welcome page, step " + std::to_string(step));
    }
    guide.next();
    for (auto gesture : guide.gestures()) {
        guide.show(gesture);
        inside(std::string(WelcomeGuide::caption(gesture)));
    }
}

INSTANTIATE_TEST_SUITE_P(Screens, DemoFits,
                         ::testing::Values(ScreenCase{1920, 1080, 1}, ScreenCase{1512, 982, 2},
                                           ScreenCase{1440, 900, 1}, ScreenCase{2560, 1440, 1}),
                         [](const ::testing::TestParamInfo<ScreenCase>& info) {
                             const ScreenCase& c = info.param;
                             return std::to_string(int(c.width)) + "x" + std::to_string(int(c.height)) + "at" +
                                    std::to_string(int(c.scale));
                         });

// The how-to caption that goes fades out before the next fades in: never two at once.
TEST_F(WelcomeViewTest, CaptionsTakeTurnsAndPagesPassSideBySide) {
    guide.show();
    guide.next();
    loop.advance(1);
    OffscreenHost pictures(1, {}, &loop);
    auto draw = [&] { pictures.render(WelcomeView(guide, welcomeDemoModel(guide)), {kWelcomeWidth, kWelcomeHeight}); };
    draw();
    // Every caption showing, by its opacity.
    auto shown = [&](const std::string& prefix) {
        std::vector<const RenderNode*> out;
        std::function<void(const RenderNode&, double)> walk = [&](const RenderNode& n, double opacity) {
            opacity *= n.presented.opacity;
            if (n.identity.find(prefix) != std::string::npos && opacity > 0.001 &&
                n.identity.substr(n.identity.rfind('#') + 1).starts_with(prefix)) {
                out.push_back(&n);
                return;
            }
            for (const auto& c : n.children) walk(*c, opacity);
        };
        walk(*pictures.renderTree(), 1);
        return out;
    };
    withAnimation(Animation::easeInOut(0.35), [&] { guide.show(WelcomeGuide::Gesture::sideways); });
    draw();
    for (int frame = 0; frame < 12; ++frame) {
        loop.advance(1.0 / 30);
        draw();
        EXPECT_LE(shown("caption-").size(), 1u) << "frame " << frame;
    }
    loop.advance(1);
    draw();
    EXPECT_EQ(shown("caption-").size(), 1u);

    // A page turn: the one that goes and the one that comes never cover each other.
    withAnimation(Animation::easeInOut(0.3), [&] { guide.next(); });
    draw();
    int both = 0;
    for (int frame = 0; frame < 10; ++frame) {
        loop.advance(1.0 / 30);
        draw();
        auto pages = shown("welcome-page-");
        if (pages.size() < 2) continue;
        ++both;
        Rect a = pages[0]->presented.frame, b = pages[1]->presented.frame;
        a.origin.x += pages[0]->presented.offset.x;
        b.origin.x += pages[1]->presented.offset.x;
        EXPECT_TRUE(a.maxX() <= b.minX() + 0.5 || b.maxX() <= a.minX() + 0.5)
            << "frame " << frame << ": " << a.minX() << "-" << a.maxX() << " and " << b.minX() << "-" << b.maxX();
    }
    EXPECT_GT(both, 3);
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
