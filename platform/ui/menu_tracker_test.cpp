// Pop-up menus as the kit tracks them: where they open, the pointer's and the keys' rules,
// submenus and alternates, how a level looks, and the memory presenter tests lean on.
#include "platform/ui/menu_tracker.h"

#include <gtest/gtest.h>

#include "platform/menu.h"
#include "platform/ui/offscreen_host.h"
#include "platform/ui/testing/picture_test.h"

namespace pelko::ui {
namespace {

using Outcome = MenuTracker::Outcome;

constexpr uint32_t kDown = 0xff54, kUp = 0xff52, kRight = 0xff53, kLeft = 0xff51, kReturn = 0xff0d, kEscape = 0xff1b,
                   kAlt = 0xffe9;

const Rect screen{0, 0, 1000, 800};

MenuItem item(std::string title) {
    return MenuItem{std::move(title), [] {}};
}

std::vector<MenuItem> sample() {
    MenuItem off = item("Off");
    off.disabled = true;
    MenuItem more = item("More");
    more.submenu = {item("One"), MenuItem::separator(), item("Two")};
    MenuItem speakers = item("Speakers");
    speakers.checked = true;
    speakers.alternate = std::make_shared<MenuItem>(item("Add Speakers"));
    MenuItem remove = item("Remove");
    remove.destructive = true;
    return {item("First"), MenuItem::separator(), off, more, speakers, remove};
}

// The middle of a row of a level, in global points.
Point rowPoint(const MenuTracker& t, size_t level, size_t row) {
    const auto& l = t.levels()[level];
    const Rect& r = l.rows[row];
    return {l.frame.minX() + r.midX(), l.frame.maxY() - r.midY()};
}

TEST(MenuTrackerTest, OpensOffThePointerOrUnderARectAndStaysOnTheScreen) {
    const double w = MenuTracker::width(sample());
    const double h = 2 * MenuTracker::verticalInset + 5 * MenuTracker::rowHeight + MenuTracker::dividerHeight;
    struct Case {
        MenuPresenter::Anchor anchor;
        Rect frame;
    };
    const Case cases[] = {
        {Point{100, 700}, Rect(101, 699 - h, w, h)},              // top left just off the pointer
        {Point{990, 700}, Rect(989 - w, 699 - h, w, h)},          // leftwards at the right edge
        {Point{100, 50}, Rect(101, 51, w, h)},                    // upwards at the bottom
        {Rect(200, 600, 300, 22), Rect(200, 600 - h, 300, h)},    // under a wide button, as wide
        {Rect(200, 40, 60, 22), Rect(200, 62, w, h)},             // above it where there is no room
        {Rect(950, 600, 40, 22), Rect(1000 - w, 600 - h, w, h)},  // pushed back onto the screen
    };
    for (const auto& c : cases) {
        MenuTracker t(sample(), c.anchor, screen);
        ASSERT_EQ(t.levels().size(), 1u);
        EXPECT_EQ(t.levels()[0].frame, c.frame);
    }
    EXPECT_GE(w, MenuTracker::minimumWidth);
}

TEST(MenuTrackerTest, KeysMoveOverSelectableItemsOpenSubmenusAndPick) {
    MenuTracker t(sample(), Point{100, 700}, screen);
    auto highlighted = [&](size_t level) { return t.levels()[level].highlighted; };
    EXPECT_EQ(t.key(kUp, true), Outcome::redraw);  // from nothing, Up takes the last
    EXPECT_EQ(highlighted(0), 5u);
    EXPECT_EQ(t.key(kReturn, false), Outcome::none);  // releases do nothing
    t.key(kUp, true);
    t.key(kUp, true);
    EXPECT_EQ(highlighted(0), 3u);
    EXPECT_EQ(t.key(kUp, true), Outcome::redraw);  // over the disabled item and the divider
    EXPECT_EQ(highlighted(0), 0u);
    EXPECT_EQ(t.key(kUp, true), Outcome::none);  // the first stays
    t.key(kDown, true);
    EXPECT_EQ(highlighted(0), 3u);
    EXPECT_EQ(t.key(kRight, true), Outcome::redraw);
    ASSERT_EQ(t.levels().size(), 2u);
    EXPECT_EQ(highlighted(1), 0u);
    t.key(kDown, true);
    EXPECT_EQ(highlighted(1), 2u);
    EXPECT_EQ(t.key(kLeft, true), Outcome::redraw);
    EXPECT_EQ(t.levels().size(), 1u);
    EXPECT_EQ(t.key(kReturn, true), Outcome::redraw);  // Return on a submenu opens it
    ASSERT_EQ(t.levels().size(), 2u);
    EXPECT_EQ(t.key(kReturn, true), Outcome::chosen);
    EXPECT_EQ(t.chosen()->title, "One");
    EXPECT_EQ(MenuTracker(sample(), Point{100, 700}, screen).key(kEscape, true), Outcome::dismissed);
}

TEST(MenuTrackerTest, ThePointerHighlightsOpensSubmenusBesideTheRowAndPicksOnRelease) {
    MenuTracker t(sample(), Point{100, 700}, screen);
    const Point start{100, 700};
    EXPECT_EQ(t.pointerUp(start), Outcome::none);  // the release of the opening press
    EXPECT_EQ(t.pointerMoved(rowPoint(t, 0, 0)), Outcome::redraw);
    EXPECT_EQ(t.levels()[0].highlighted, 0u);
    EXPECT_EQ(t.pointerMoved(rowPoint(t, 0, 2)), Outcome::redraw);  // a disabled row takes no highlight
    EXPECT_FALSE(t.levels()[0].highlighted);
    EXPECT_EQ(t.pointerUp(rowPoint(t, 0, 2)), Outcome::none);

    t.pointerMoved(rowPoint(t, 0, 3));
    ASSERT_EQ(t.levels().size(), 2u);
    const auto& parent = t.levels()[0];
    const auto& sub = t.levels()[1];
    EXPECT_EQ(sub.frame.minX(), parent.frame.maxX() - 3);
    // Its first row is level with the parent's row.
    EXPECT_DOUBLE_EQ(sub.frame.maxY() - sub.rows[0].minY(), parent.frame.maxY() - parent.rows[3].minY());
    EXPECT_EQ(t.pointerUp(rowPoint(t, 0, 3)), Outcome::none);  // a submenu's row does not pick
    t.pointerMoved(rowPoint(t, 1, 2));
    EXPECT_EQ(t.levels()[0].highlighted, 3u);  // the path stays lit
    EXPECT_EQ(t.pointerUp(rowPoint(t, 1, 2)), Outcome::chosen);
    EXPECT_EQ(t.chosen()->title, "Two");

    MenuTracker u(sample(), Point{100, 700}, screen);
    EXPECT_EQ(u.pointerDown(rowPoint(u, 0, 4)), Outcome::redraw);
    EXPECT_EQ(u.pointerDown({10, 10}), Outcome::dismissed);
}

TEST(MenuTrackerTest, SubmenusOpenLeftwardsAtTheRightEdge) {
    MenuTracker t(sample(), Point{900, 700}, screen);
    t.pointerMoved(rowPoint(t, 0, 3));
    ASSERT_EQ(t.levels().size(), 2u);
    EXPECT_EQ(t.levels()[1].frame.maxX(), t.levels()[0].frame.minX() + 3);
    t.pointerMoved(rowPoint(t, 0, 0));  // another row of the parent closes it
    EXPECT_EQ(t.levels().size(), 1u);
}

TEST(MenuTrackerTest, AltShowsTheAlternatesWhichAreWhatIsPicked) {
    MenuTracker t(sample(), Point{100, 700}, screen);
    t.pointerMoved(rowPoint(t, 0, 4));
    EXPECT_EQ(t.key(kAlt, true), Outcome::redraw);
    EXPECT_EQ(t.shown(t.levels()[0].items[4]).title, "Add Speakers");
    EXPECT_EQ(t.shown(t.levels()[0].items[0]).title, "First");  // items without one stay
    EXPECT_EQ(t.pointerUp(rowPoint(t, 0, 4)), Outcome::chosen);
    EXPECT_EQ(t.chosen()->title, "Add Speakers");
    t.key(kAlt, false);
    EXPECT_FALSE(t.showsAlternates());
}

TEST(MenuTrackerTest, ALevelDrawsChecksSymbolsDividersAndItsHighlight) {
    auto items = sample();
    items[0].symbol = "gearshape";
    MenuTracker t(items, Point{0, 800}, screen);
    t.pointerMoved(rowPoint(t, 0, 3));
    const auto& level = t.levels()[0];
    OffscreenHost host(2);
    Bitmap picture = host.render(MenuLevelView(level, t), level.frame.size);
    EXPECT_TRUE(testing::matchesReference(picture, "platform/ui/testdata/menu_level.png"));
}

TEST(MemoryMenuPresenterTest, ChoosesThroughSubmenusAnnouncesTrackingAndActsAfterClosing) {
    MemoryMenuPresenter menus;
    std::vector<std::string> heard;
    auto began = platform::Menu::didBeginTracking().subscribe([&] { heard.push_back("began"); });
    auto ended = platform::Menu::didEndTracking().subscribe([&] { heard.push_back("ended"); });
    auto items = sample();
    items[3].submenu[2].action = [&] { heard.push_back(menus.isShowing() ? "acted open" : "acted"); };
    std::optional<std::string> closedWith;
    menus.popUp(items, Point{10, 10}, [&](const std::optional<MenuItem>& c) { closedWith = c ? c->title : "none"; });
    EXPECT_FALSE(menus.choose("Off"));   // disabled
    EXPECT_FALSE(menus.choose("More"));  // opens, does not act
    EXPECT_FALSE(menus.choose({"More", "Three"}));
    EXPECT_TRUE(menus.choose({"More", "Two"}));
    EXPECT_EQ(closedWith, "Two");
    EXPECT_EQ(heard, (std::vector<std::string>{"began", "ended", "acted"}));

    menus.popUp(items, Rect(0, 0, 10, 10),
                [&](const std::optional<MenuItem>& c) { closedWith = c ? c->title : "none"; });
    menus.popUp(items, Point{5, 5});  // a second menu dismisses the first
    EXPECT_EQ(closedWith, "none");
    menus.cancel();
    EXPECT_FALSE(menus.isShowing());
    menus.popUp({}, Point{5, 5}, [&](const std::optional<MenuItem>&) { closedWith = "empty"; });
    EXPECT_FALSE(menus.isShowing());
    EXPECT_EQ(closedWith, "empty");
}

}  // namespace
}  // namespace pelko::ui
