// The settings window: its places and their rules, the window it builds and lets go, and the
// frame views driven through the host as a user would (sidebar, Back, Command-[).
#include <cairo.h>
#include <gtest/gtest.h>

#include <algorithm>

#include "core/settings.h"
#include "platform/defaults.h"
#include "platform/keys.h"
#include "platform/panel_window.h"
#include "platform/run_loop.h"
#include "platform/screens.h"
#include "platform/ui/offscreen_host.h"
#include "platform/ui/testing/picture_test.h"
#include "settings/settings_view.h"
#include "settings/settings_window_frame.h"

namespace pelko {
namespace {

using namespace ui;
using Place = SettingsWindow::Place;
using Kind = Place::Kind;
using Section = SettingsWindow::Section;

// A place and the answers its four rule methods must give.
struct PlaceCase {
    Place place;
    std::optional<std::string> title;
    Section section;
    bool subpage;
    Place back;
};

// Runs the same four checks on each row of the table below, so a new kind needs only a new row.
class PlaceRules : public ::testing::TestWithParam<PlaceCase> {};

TEST_P(PlaceRules, TitleSectionSubpageAndBack) {
    const PlaceCase& c = GetParam();
    EXPECT_EQ(c.place.title(), c.title);
    EXPECT_EQ(c.place.section(), c.section);
    EXPECT_EQ(c.place.isSubpage(), c.subpage);
    EXPECT_EQ(c.place.backTarget(), c.back);
}

// Each kind has a row, and addOn has two: Moments, which is a section's home, and weather, which
// is a sub-page under Add-ons. Clock, Moments and About show that a place can have a title without
// being a sub-page.
INSTANTIATE_TEST_SUITE_P(
    EveryKind, PlaceRules,
    ::testing::Values(
        PlaceCase{Place::of(Kind::notch), std::nullopt, Section::notch, false, Place::of(Kind::notch)},
        PlaceCase{Place::of(Kind::addOns), std::nullopt, Section::addOns, false, Place::of(Kind::addOns)},
        PlaceCase{Place::of(Kind::general), std::nullopt, Section::general, false, Place::of(Kind::general)},
        PlaceCase{Place::of(Kind::activities), "More live activities", Section::notch, true, Place::of(Kind::notch)},
        PlaceCase{Place::of(Kind::arrange), "Arrange pages", Section::notch, true, Place::of(Kind::notch)},
        PlaceCase{Place::of(Kind::extras), "Instead of the desktop", Section::notch, true, Place::of(Kind::notch)},
        PlaceCase{Place::of(Kind::clock), "Clock", Section::clock, false, Place::of(Kind::addOns)},
        PlaceCase{Place::of(AddOn::moments), "Moments", Section::moments, false, Place::of(Kind::addOns)},
        PlaceCase{Place::of(AddOn::weather), std::string(AddOn(AddOn::weather).title()), Section::addOns, true,
                  Place::of(Kind::addOns)},
        PlaceCase{Place::of(Kind::about), "About Pelko", Section::about, false, Place::of(Kind::general)}));

TEST(SettingsPlaces, EqualityOrderAndSectionNames) {
    EXPECT_EQ(Place::of(AddOn::weather), Place::of(AddOn::weather));
    EXPECT_NE(Place::of(AddOn::weather), Place::of(AddOn::notes));
    // The kind decides before any name does: clock is declared ahead of addOn.
    EXPECT_TRUE(Place::of(Kind::clock) < Place::of(AddOn::calendar));
    EXPECT_TRUE(Place::of(AddOn::calendar) < Place::of(AddOn::weather));  // by raw name
    // A place is not less than itself, as ordered containers require.
    EXPECT_FALSE(Place::of(AddOn::weather) < Place::of(AddOn::weather));
    EXPECT_EQ(parseSettingsSection("notch"), Section::notch);
    EXPECT_EQ(parseSettingsSection("moments"), Section::moments);
    // Parsing matches the raw name exactly, so a capital letter is enough to miss.
    EXPECT_EQ(parseSettingsSection("Notch"), std::nullopt);
    EXPECT_EQ(parseSettingsSection(""), std::nullopt);
    // Each section must survive the round trip through its raw name.
    for (Section s : allSettingsSections()) EXPECT_EQ(parseSettingsSection(rawName(s)), s);
    EXPECT_EQ(homeOf(Section::moments), Place::of(AddOn::moments));
}

// Gives each test its own settings, window system, screens and SettingsWindow, with a run loop
// that the test moves by hand. The order of the members matters: settings is built on defaults,
// and the window is destroyed before the loop and the services its frame refers to.
class SettingsWindowTest : public ::testing::Test {
protected:
    platform::ManualRunLoop loop;
    std::unique_ptr<platform::Defaults> defaults = platform::Defaults::inMemory();
    Settings settings{*defaults};
    platform::MemoryWindowSystem windows;
    platform::MemoryScreens screens;
    SettingsWindow window;

    SettingsWindowTest() {
        Settings::setShared(&settings);
        platform::WindowSystem::setShared(&windows);
        platform::ScreensService::setShared(&screens);
        platform::ScreenInfo main;
        main.frame = {0, 0, 1920, 1080};
        // The visible part is 24 points shorter than the screen, so centring on it gives y = (1056
        // - 640) / 2 = 208, where the full frame would give 220.
        main.visibleFrame = {0, 0, 1920, 1056};
        screens.list = {main};
        // The maker goes on this fixture's own window, not on the shared one.
        window.setFrameMaker([this](SettingsWindow& w) { return makeSettingsWindowFrame(w, loop); });
    }
    ~SettingsWindowTest() override {
        // The frame is dropped while the window system and settings put in above are still in
        // place; only then are the shared services restored.
        window.windowWillClose();
        platform::ScreensService::setShared(nullptr);
        platform::WindowSystem::setShared(nullptr);
        Settings::setShared(nullptr);
    }

    // Draws the window into a surface that is thrown away. Tests call it to clear needsDisplay, so
    // that a later true comes from the change under test.
    static void paint(platform::MemoryPanelWindow* w) {
        cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 860, 640);
        cairo_t* cr = cairo_create(surface);
        w->paintInto(cr);
        cairo_destroy(cr);
        cairo_surface_destroy(surface);
    }
    // The newest panel, or null when there is none. The pointer must not be used after the frame
    // that owns the panel is gone.
    platform::MemoryPanelWindow* shown() {
        auto all = windows.panels();
        return all.empty() ? nullptr : all.back();
    }
    // What the window draws now, laid out by a host as the window's own does.
    std::vector<AccessibilityElement> elements(OffscreenHost& host) {
        // The view is built afresh from the model on each call, so the elements match the place at
        // that moment.
        host.update(SettingsView(window), {kSettingsWidth, kSettingsHeight});
        return host.accessibilityElements();
    }
    static bool has(const std::vector<AccessibilityElement>& all, const std::string& label) {
        return std::any_of(all.begin(), all.end(), [&](const auto& e) { return e.label == label; });
    }
    static std::optional<AccessibilityElement> selected(const std::vector<AccessibilityElement>& all) {
        for (const auto& e : all)
            if (e.traits.isSelected) return e;
        return std::nullopt;
    }
};

TEST_F(SettingsWindowTest, FirstShowBuildsACentredWindowOnTheNotchPane) {
    window.show();
    ASSERT_TRUE(window.hasWindow());
    auto* w = shown();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(window.place.get(), Place::of(Kind::notch));
    // Centred on the visible part: x = (1920 - 860) / 2 = 530 and y = (1056 - 640) / 2 = 208.
    EXPECT_EQ(w->frame(), (Rect{530, 208, 860, 640}));
    ASSERT_TRUE(w->style());
    EXPECT_EQ(w->style()->title, "Pelko Settings");
    EXPECT_FALSE(w->style()->resizable);
    EXPECT_EQ(w->style()->icon.size(), 64u * 64u);
    EXPECT_TRUE(w->isVisible());
    EXPECT_TRUE(w->isKeyWindow());
}

TEST_F(SettingsWindowTest, ShowAtAPlaceReusesTheWindowWithoutMovingIt) {
    window.show();
    auto* w = shown();
    w->setFrame({100, 100, 860, 640});  // the user moved it
    window.show(Place::of(Kind::about));
    EXPECT_EQ(windows.panels().size(), 1u);
    EXPECT_EQ(shown(), w);
    EXPECT_EQ(w->frame(), (Rect{100, 100, 860, 640}));
    EXPECT_EQ(window.place.get(), Place::of(Kind::about));
    // One for each show(): the second raises the same window.
    EXPECT_EQ(w->frontCount(), 2);
}

TEST_F(SettingsWindowTest, ClosingLetsTheWindowGoAndTheNextShowBuildsItAtThePlace) {
    window.show(Place::of(Kind::extras));
    shown()->setFrame({100, 100, 860, 640});
    shown()->sendCloseRequest();
    // The request hides the window at once, but the model keeps the frame until the loop runs the
    // posted task.
    EXPECT_FALSE(shown()->isVisible());
    loop.runUntilIdle();
    EXPECT_FALSE(window.hasWindow());
    EXPECT_TRUE(windows.panels().empty());
    window.show();
    ASSERT_NE(shown(), nullptr);
    EXPECT_EQ(shown()->frame(), (Rect{530, 208, 860, 640}));  // centred again
    EXPECT_EQ(window.place.get(), Place::of(Kind::extras));
}

TEST_F(SettingsWindowTest, AShowBeforeTheCloseIsHandledKeepsTheWindow) {
    window.show();
    shown()->sendCloseRequest();
    // This makes the window visible again before the posted task runs, and that is what the task
    // checks.
    window.show(Place::of(Kind::general));
    loop.runUntilIdle();
    EXPECT_TRUE(window.hasWindow());
    EXPECT_TRUE(shown()->isVisible());
}

TEST_F(SettingsWindowTest, ThePlaceRedrawsTheWindow) {
    window.show();
    auto* w = shown();
    // The first drawing has to be done, or the window would still need display for that reason
    // alone.
    paint(w);
    EXPECT_FALSE(w->needsDisplay());
    window.go(Place::of(Kind::general));
    EXPECT_TRUE(w->needsDisplay());
    paint(w);
    // A setting reaches the window through a subscription separate from the place's, so it is
    // checked on its own.
    settings.opensOnClick = !settings.opensOnClick.get();
    EXPECT_TRUE(w->needsDisplay());
}

TEST_F(SettingsWindowTest, SubPagesHaveAHeaderWithBackAndCommandBracket) {
    OffscreenHost host(1, {}, &loop);
    window.show(Place::of(Kind::notch));
    EXPECT_FALSE(has(elements(host), "Back"));
    // With notch above, these are the homes of all six sections, and none may show the header.
    for (Place p : {Place::of(Kind::addOns), Place::of(Kind::general), Place::of(Kind::clock), Place::of(Kind::about),
                    Place::of(AddOn::moments)}) {
        window.show(p);
        EXPECT_FALSE(has(elements(host), "Back")) << *p.title();
    }
    window.show(Place::of(Kind::activities));
    auto all = elements(host);
    EXPECT_TRUE(has(all, "Back"));
    // The sidebar marks the section that the sub-page belongs to.
    EXPECT_EQ(selected(all)->label, "Notch");
    EXPECT_TRUE(host.keyDown({'[', "", platform::KeyModifiers::command}));
    // The place changes at once; only the drawing of the move takes time.
    EXPECT_EQ(window.place.get(), Place::of(Kind::notch));
    // One second is well past the 0.22 s move, so the old header has gone before the next layout.
    loop.advance(1);
    elements(host);
    EXPECT_FALSE(host.keyDown({'[', "", platform::KeyModifiers::command}));  // no header, no shortcut

    window.show(Place::of(AddOn::weather));
    all = elements(host);
    EXPECT_EQ(selected(all)->label, "Add-ons");
    ASSERT_TRUE(testing::pressLabelled(host, "Back"));
    EXPECT_EQ(window.place.get(), Place::of(Kind::addOns));
}

TEST_F(SettingsWindowTest, TheSidebarOpensEachSectionsHome) {
    OffscreenHost host(1, {}, &loop);
    window.show(Place::of(Kind::extras));
    elements(host);
    ASSERT_TRUE(testing::pressLabelled(host, "Add-ons"));
    EXPECT_EQ(window.place.get(), Place::of(Kind::addOns));
    EXPECT_EQ(selected(elements(host))->label, "Add-ons");
    ASSERT_TRUE(testing::pressLabelled(host, "Moments"));
    // Choosing Moments opens the add-on's own place, not the Add-ons list.
    EXPECT_EQ(window.place.get(), Place::of(AddOn::moments));
    auto all = elements(host);
    EXPECT_EQ(selected(all)->label, "Moments");
    EXPECT_FALSE(has(all, "Back"));
    // The highlighted entry leaves a sub-page as it is.
    window.show(Place::of(Kind::arrange));
    elements(host);
    // Notch is already the section of the arrange page, so pressing it must not send the user back
    // to the section's home.
    ASSERT_TRUE(testing::pressLabelled(host, "Notch"));
    EXPECT_EQ(window.place.get(), Place::of(Kind::arrange));
}

TEST_F(SettingsWindowTest, APaneChangeFadesOverTheMove) {
    OffscreenHost host(1, {}, &loop);
    setSettingsPane(Kind::general, [](SettingsWindow&, const Place&) {
        return Text("General pane").accessibilityLabel("General pane");
    });
    window.show(Place::of(Kind::notch));
    elements(host);
    window.go(Place::of(Kind::general));
    // Half of the 0.22 s move, so the host must still have a deadline to wake for.
    loop.advance(0.11);
    host.update(SettingsView(window), {kSettingsWidth, kSettingsHeight});
    EXPECT_TRUE(host.nextDeadline());  // still fading
    // This brings the total to 0.41 s, past the end of the move, and no deadline may be left.
    loop.advance(0.3);
    host.update(SettingsView(window), {kSettingsWidth, kSettingsHeight});
    EXPECT_FALSE(host.nextDeadline());
    EXPECT_TRUE(has(host.accessibilityElements(), "General pane"));
    // Panes are installed for the whole program, so the test takes its own out again, or later
    // tests would show it.
    setSettingsPane(Kind::general, {});
}

// Covers a row without a detail and one with it. Only the first is pressed, and its action must
// run exactly once.
TEST(MoreRowTest, TitleDetailAndAction) {
    int runs = 0;
    OffscreenHost host(1);
    host.update(VStack({MoreRow("Arrange pages", std::nullopt, [&] { ++runs; }), MoreRow("About Pelko", "1.0", [] {})})
                    .frame(300, 80),
                {300, 80});
    ASSERT_TRUE(testing::pressLabelled(host, "Arrange pages"));
    EXPECT_EQ(runs, 1);
}

}  // namespace
}  // namespace pelko

namespace pelko {
namespace {

TEST_F(SettingsWindowTest, TheWindowsWheelScrollsThePane) {
    window.show(Place::of(Kind::notch));
    auto* w = shown();
    // Painting first clears needsDisplay, so the check at the end can only be met by the scroll.
    paint(w);
    platform::ScrollEvent wheel;
    // The point is 500 from the window's left edge, past the 210 of the sidebar, so the wheel
    // lands on the pane. With the centred frame it is x = 530 + 500 = 1030 and y = 848 - 400 =
    // 448.
    wheel.location = {w->frame().minX() + 500, w->frame().maxY() - 400};
    wheel.scrollingDeltaY = -10;
    w->sendScroll(wheel);
    EXPECT_TRUE(w->needsDisplay());
}

}  // namespace
}  // namespace pelko
