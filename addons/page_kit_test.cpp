// The page kit: the tab strip's window of tabs, its fade, its quick buttons and the lock-screen
// rule; the small button and the empty page.
#include <gtest/gtest.h>

#include "addons/empty_page.h"
#include "addons/small_button.h"
#include "addons/tab_strip.h"
#include "platform/memory/memory_idle_inhibitor.h"
#include "platform/run_loop.h"
#include "platform/ui/offscreen_host.h"
#include "platform/ui/testing/picture_test.h"
#include "settings/settings_window.h"

namespace pelko {
namespace {

using namespace ui;
using ui::testing::matchesReference;
using ui::testing::sizeFor;

// As the notch draws its pages: white on black, dark scheme.
Bitmap inNotch(const View& view, Size size) {
    return renderView(
        view.background(View(ui::Color::black)).foregroundStyle(ui::Color::white).colorScheme(ColorScheme::dark), size);
}

// One case: the number of tabs, the selected tab's index, the window's width in points, and the
// index of the leftmost tab expected.
struct FirstCase {
    int count, index;
    double width;
    int first;
};
class TabStripFirst : public ::testing::TestWithParam<FirstCase> {};
TEST_P(TabStripFirst, CentresTheSelectedTabWithoutRunningPastTheLast) {
    auto c = GetParam();
    EXPECT_EQ(TabStrip::first(c.count, c.index, c.width), c.first)
        << c.count << " tabs, index " << c.index << ", width " << c.width;
}
// At 150 points there are five slots. Selecting tab 4 of 10 puts two tabs before it, so the first
// is 2. Tab 7 gives 5, which is also the last start that fills the window (10 - 5), so tab 9 gives
// 5 as well and not 7. Tab 0 has nothing before it and stays at 0.
INSTANTIATE_TEST_SUITE_P(Cases, TabStripFirst,
                         ::testing::Values(FirstCase{10, 0, 150, 0}, FirstCase{10, 4, 150, 2}, FirstCase{10, 7, 150, 5},
                                           FirstCase{10, 9, 150, 5},
                                           // fewer tabs than slots: nothing shifts
                                           FirstCase{3, 2, 150, 0},
                                           // below two slots counts as one: the selected tab alone
                                           FirstCase{5, 3, 59, 3}, FirstCase{5, 4, 20, 4}, FirstCase{5, 0, 0, 0}));

// Only whole slots of 30 points count: 149.9 holds four, 60 holds two, and a width of 0 still
// gives one.
TEST(TabStripSlots, AtLeastOne) {
    EXPECT_EQ(TabStrip::slots(0), 1);
    EXPECT_EQ(TabStrip::slots(59), 1);
    EXPECT_EQ(TabStrip::slots(60), 2);
    EXPECT_EQ(TabStrip::slots(149.9), 4);
}

// A strip over plain tabs that record what was pressed.
struct StripFixture : ::testing::Test {
    // Declared before awake, which is given its address, so that it is built first and destroyed
    // last.
    platform::MemoryIdleInhibitor holds;
    StayAwake awake{&holds};
    std::vector<std::string> pressed;

    // Builds a strip from its arguments on every call. Its closures record into pressed through
    // this, so a strip must not be used after the fixture is gone.
    TabStrip strip(std::vector<NotchPage> pages, NotchPage page, std::set<AddOn> addOns, bool locked = false) {
        return TabStrip{pages,
                        page,
                        locked,
                        addOns,
                        awake,
                        [this](NotchPage p, double width) {
                            // The page's raw name is both the record of a press and the
                            // accessibility label, so tests can compare either with the same
                            // words.
                            return Button([this, p] { pressed.push_back(std::string(p.rawName())); },
                                          View(ui::Color::white.opacity(0.3)).frame(width, 22))
                                .buttonStyle(ButtonStyle::plain())
                                .accessibilityLabel(std::string(p.rawName()));
                        },
                        [this] {
                            return Button([this] { pressed.push_back("add-ons"); },
                                          View(ui::Color::white).frame(22, 22))
                                .buttonStyle(ButtonStyle::plain())
                                .accessibilityLabel("Add-ons");
                        },
                        [this] { pressed.push_back("pick"); },
                        [this] { pressed.push_back("capture"); }};
    }
    static std::vector<std::string> labels(const View& view, Size size) {
        OffscreenHost host(1);
        host.update(view, size);
        std::vector<std::string> out;
        // Elements without width are left out, and the host's order is kept, since the tests
        // compare whole lists.
        for (auto& e : host.accessibilityElements())
            if (e.frame.width() > 0) out.push_back(e.label);
        return out;
    }
};

// The order matters to the scrolling test: focus is at index 8 and whereWasI, the last, at 9.
const std::vector<NotchPage> tenPages{NotchPage::media,    NotchPage::clock,    NotchPage::tray,  NotchPage::clipboard,
                                      NotchPage::calendar, NotchPage::weather,  NotchPage::notes, NotchPage::stats,
                                      NotchPage::focus,    NotchPage::whereWasI};

TEST_F(StripFixture, QuickButtonsFollowTheAddOnsAndLeaveTheLockScreen) {
    const std::set<AddOn> all{AddOn::awake, AddOn::colour, AddOn::capture};
    auto open = labels(strip({NotchPage::media}, NotchPage::media, all).body(), {400, 30});
    EXPECT_EQ(open, (std::vector<std::string>{"media", "Stay awake", "Pick a colour", "Copy text from the screen",
                                              "Add-ons", "Pelko Settings"}));
    // Weather is an add-on without a quick button, so only the tab, the add-ons button and the
    // settings button are left.
    auto plain = labels(strip({NotchPage::media}, NotchPage::media, {AddOn::weather}).body(), {400, 30});
    EXPECT_EQ(plain, (std::vector<std::string>{"media", "Add-ons", "Pelko Settings"}));
    // With the same add-ons on, locking removes the add-ons button along with the three quick
    // ones; the settings button stays.
    auto locked = labels(strip({NotchPage::media}, NotchPage::media, all, true).body(), {400, 30});
    EXPECT_EQ(locked, (std::vector<std::string>{"media", "Pelko Settings"}));
}

TEST_F(StripFixture, TheAwakeButtonTakesAndReleasesTheHoldAndShowsIt) {
    OffscreenHost host(1);
    auto press = [&](const std::string& label) {
        // The strip is built again before each press, because the button's label changes with the
        // awake state and the press finds it by that label.
        host.update(strip({NotchPage::media}, NotchPage::media, {AddOn::awake}).body(), {300, 30});
        return ui::testing::pressLabelled(host, label);
    };
    ASSERT_TRUE(press("Stay awake"));
    EXPECT_TRUE(awake.isOn.get());
    // Checks the hold itself as well as the flag: one is taken while awake is on, and none is left
    // after the second press.
    EXPECT_EQ(holds.count(), 1u);
    ASSERT_TRUE(press("Staying awake. Click to allow sleep"));
    EXPECT_FALSE(awake.isOn.get());
    EXPECT_EQ(holds.count(), 0u);
    // When the hold is refused the button stays as it was.
    holds.refuses = true;
    ASSERT_TRUE(press("Stay awake"));
    EXPECT_FALSE(awake.isOn.get());
    // Index 1 is the button that follows the single media tab; it still offers to stay awake.
    EXPECT_EQ(labels(strip({NotchPage::media}, NotchPage::media, {AddOn::awake}).body(), {300, 30})[1], "Stay awake");
}

TEST_F(StripFixture, TheSettingsButtonOpensWhereTheWindowWas) {
    auto& window = SettingsWindow::shared();
    // Puts the window at a known place first, so the last check can tell that the settings button
    // left it there.
    window.show(SettingsWindow::Place::of(SettingsWindow::Place::Kind::clock));
    const int before = window.showCount();
    OffscreenHost host(1);
    host.update(strip({NotchPage::media}, NotchPage::media, {}).body(), {300, 30});
    auto elements = host.accessibilityElements();
    // The settings button comes last in the strip; the assertion on its label guards that before
    // it is clicked.
    auto gear = elements.back();
    ASSERT_EQ(gear.label, "Pelko Settings");
    EXPECT_EQ(host.helpAt({gear.frame.midX(), gear.frame.midY()}), "Pelko Settings");
    host.pointerDown({gear.frame.midX(), gear.frame.midY()});
    host.pointerUp({gear.frame.midX(), gear.frame.midY()});
    // Compared with the count taken before the click, since the window is shared and was already
    // shown above.
    EXPECT_EQ(window.showCount(), before + 1);
    EXPECT_EQ(window.place.get(), SettingsWindow::Place::of(SettingsWindow::Place::Kind::clock));
}

// Ten tabs in a 150-point window: selecting near the end scrolls so the last tab meets the
// trailing edge; the tabs outside the window take no clicks.
TEST_F(StripFixture, ScrollsToKeepTheSelectedTabInView) {
    platform::ManualRunLoop loop;
    OffscreenHost host(1, {}, &loop);
    // Lays out the tabs alone, without the buttons beside them. The reader's own size is ignored
    // and the strip is given the same fixed 150 by 30 as the frame.
    auto tabsAt = [&](NotchPage page) {
        StripFixture* self = this;
        return GeometryReader([self, page](Size) {
                   return self->strip(tenPages, page, {}).tabs({150, 30});
               })
            .frame(150, 30);
    };
    host.update(tabsAt(NotchPage::focus), {150, 30});
    // Two virtual seconds let the scroll that the first update set going come to rest; the page is
    // then laid out again before the clicks.
    loop.advance(2);
    host.update(tabsAt(NotchPage::focus), {150, 30});
    // Clicks at 15, 45, 75, 105 and 135, the middle of each of the five 30-point slots.
    for (double x = 15; x < 150; x += 30) {
        host.pointerDown({x, 15});
        host.pointerUp({x, 15});
    }
    // Focus is tab 8, but the window can start no later than 10 - 5 = 5, so tabs 5 to 9 are the
    // ones that take the clicks.
    EXPECT_EQ(pressed, (std::vector<std::string>{"weather", "notes", "stats", "focus", "whereWasI"}));
}

TEST_F(StripFixture, Pictures) {
    // Overflowing, scrolled to the end: faded on the leading side only.
    auto scrolled = strip(tenPages, NotchPage::whereWasI, {AddOn::awake}).body();
    EXPECT_TRUE(matchesReference(inNotch(scrolled, {300, 30}), "addons/testdata/tab_strip_scrolled.png"));
    // Fitting: no shift, no fade; stay awake on.
    awake.set(true);
    // Three tabs need 90 points. The strip is given 400, which leaves room for them beside the
    // three quick buttons and the two fixed ones.
    auto fitting = strip({NotchPage::media, NotchPage::clock, NotchPage::weather}, NotchPage::clock,
                         {AddOn::awake, AddOn::colour, AddOn::capture})
                       .body();
    EXPECT_TRUE(matchesReference(inNotch(fitting, {400, 30}), "addons/testdata/tab_strip_fitting.png"));
}

// Measures the button's face under a tight offer, presses one through a host, then draws the
// plain, symbol and filled forms in a row. The two with a null action are never pressed.
TEST(SmallButtonTest, SizesToItsTitleAndDrawsBothStyles) {
    SmallButton plain{"See Them All", std::nullopt, false, ui::Color::orange, nullptr};
    SmallButton withSymbol{"See Them All", "square.grid.2x2", false, ui::Color::orange, nullptr};
    // The offer of 20 by 20 is smaller than the button in both directions, so the sizes below show
    // that the button keeps its own.
    Size a = sizeFor(plain.face(), ProposedSize{20, 20});
    Size b = sizeFor(withSymbol.face(), ProposedSize{20, 20});
    EXPECT_EQ(a.height, 26);
    EXPECT_GT(a.width, 24 + 60);  // never squeezed to the offer
    EXPECT_GT(b.width, a.width + 10);
    int pressed = 0;
    SmallButton join{"Join", "video.fill", true, ui::Color::green, [&] { ++pressed; }};
    OffscreenHost host(1);
    // The host is just as large as the button, which is 26 high, so the press at y 13 falls on its
    // middle line.
    host.update(join.body(), sizeFor(join.face(), {}));
    host.pointerDown({10, 13});
    host.pointerUp({10, 13});
    EXPECT_EQ(pressed, 1);
    View row = HStack(8, {plain.body(), withSymbol.body(), join.body()}).padding(6);
    // The row is measured with no size proposed, so the picture is as large as the row itself.
    EXPECT_TRUE(matchesReference(inNotch(row, sizeFor(row, {})), "addons/testdata/small_buttons.png"));
}

TEST(EmptyPageTest, CentresItsStateInTheWholePage) {
    EmptyPage bare{"checklist", "Nothing due", "Reminders due today show here."};
    // The page takes the full size it is offered, not just its content's, which is what lets the
    // content sit in the middle.
    EXPECT_EQ(sizeFor(bare.body(), ProposedSize{400, 200}), (Size{400, 200}));
    // The optional last member is a ready view, here the body of a filled button, drawn with the
    // symbol and the two texts.
    EmptyPage asking{"calendar", "Pelko can't see your calendars", "Allow access to show today's events.",
                     SmallButton{"Allow", std::nullopt, true, ui::Color::blue, nullptr}.body()};
    EXPECT_TRUE(matchesReference(inNotch(asking.body(), {400, 160}), "addons/testdata/empty_page.png"));
}

}  // namespace
}  // namespace pelko
