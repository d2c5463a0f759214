// The notch composition: the compact content of each presentation (which wing holds what),
// the open panel's header forms, the tabs' actions and the small texts of the activities.
#include <cairo.h>
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include "app/notch_root_view.h"
#include "app/notch_tabs.h"
#include "app/notch_view_model_test_support.h"
#include "app/open_notch_view.h"
#include "platform/ui/offscreen_host.h"
#include "platform/ui/testing/picture_test.h"
#include "settings/settings_window.h"

namespace pelko {
namespace {

using namespace ui;
using P = NotchViewModel::Presentation;

// Time left is rounded up and time over is rounded down, both in whole minutes. So 270 seconds, or
// 4.5 minutes, reads 5m left, while 200 seconds past the end reads 3m over. Exactly zero already
// counts as over.
TEST(NotchRootViewTexts, TimeLeft) {
    const std::pair<double, const char*> cases[] = {
        {30, "1m left"}, {61, "2m left"}, {600, "10m left"}, {270, "5m left"}, {1440, "24m left"},
        {0, "0m over"},  {-30, "0m over"}, {-90, "1m over"}, {-200, "3m over"},
    };
    for (auto [seconds, text] : cases) EXPECT_EQ(NotchRootView::timeLeft(seconds), text) << seconds;
}

// The limits belong to the upper step: 0.33 already has two waves, 0.66 three, and a brightness of
// 0.5 the large sun. Being muted wins over the level, and a level of zero looks the same as muted.
TEST(NotchRootViewTexts, VolumeAndBrightnessSymbols) {
    EXPECT_EQ(NotchRootView::volumeSymbol(0.2f, false), "speaker.wave.1.fill");
    EXPECT_EQ(NotchRootView::volumeSymbol(0.8f, true), "speaker.slash.fill");
    EXPECT_EQ(NotchRootView::volumeSymbol(0.0f, false), "speaker.slash.fill");
    EXPECT_EQ(NotchRootView::volumeSymbol(0.33f, false), "speaker.wave.2.fill");
    EXPECT_EQ(NotchRootView::volumeSymbol(0.66f, false), "speaker.wave.3.fill");
    EXPECT_EQ(NotchRootView::brightnessSymbol(0.49f), "sun.min.fill");
    EXPECT_EQ(NotchRootView::brightnessSymbol(0.5f), "sun.max.fill");
}

TEST(NotchRootViewTexts, CallEventAndDownload) {
    const Date t = 1'000'000;
    // A call that began 75 seconds before t, seen at t, so the cases differ in their end time
    // alone.
    auto call = [&](std::optional<Date> ends) { return NotchRootView::callText(t - 75, ends, t); };
    EXPECT_EQ(call(t + 600).value, "10m left");
    EXPECT_EQ(call(t + 600).tint, ui::Color::green);
    // The tint warns as the end comes near: green with 10 minutes left, orange with 4.5, red once
    // it is over.
    EXPECT_EQ(call(t + 270).value, "5m left");
    EXPECT_EQ(call(t + 270).tint, ui::Color::orange);
    EXPECT_EQ(call(t - 30).value, "0m over");
    EXPECT_EQ(call(t - 30).tint, ui::Color::red);
    // Without a known end the text counts up from the start instead, here 75 seconds, and takes
    // the orange tint.
    EXPECT_EQ(call(std::nullopt).value, ClockState::format(75));
    EXPECT_EQ(call(std::nullopt).tint, ui::Color::orange);

    // The minutes until an event are rounded up, so 601 seconds reads 11 min and the text never
    // shows 0 min. From the start onwards it reads Now.
    EXPECT_EQ(NotchRootView::eventText(t + 30, t), "1 min");
    EXPECT_EQ(NotchRootView::eventText(t + 601, t), "11 min");
    EXPECT_EQ(NotchRootView::eventText(t, t), "Now");
    EXPECT_EQ(NotchRootView::eventText(t - 60, t), "Now");

    // Nothing downloaded yet gives an ellipsis instead of a zero.
    EXPECT_EQ(NotchRootView::downloadText(0), "\u2026");
    // 0.456 has to be rounded to 46, not cut to 45. The search leaves the rest of the text free to
    // change.
    EXPECT_NE(NotchRootView::downloadText(0.456).find("46"), std::string::npos);
}

TEST(NotchRootViewGeometry, RadiiInsetsAndSprings) {
    auto g = NotchRootView::geometry(P::closed, CameraArea::notch, {185, 32});
    EXPECT_EQ(g.sideInset, 6);
    EXPECT_EQ(g.bottomRadius, 12);
    EXPECT_FALSE(g.large);
    // A lower notch has a smaller corner: 10 at a height of 26, against 12 at 32.
    g = NotchRootView::geometry(P::music, CameraArea::notch, {185, 26});
    EXPECT_DOUBLE_EQ(g.bottomRadius, 10);
    // An island has no side inset, and its radius is half its height, 40 / 2 = 20, which makes the
    // ends round.
    g = NotchRootView::geometry(P::music, CameraArea::island, {300, 40});
    EXPECT_EQ(g.sideInset, 0);
    EXPECT_EQ(g.bottomRadius, 20);
    // The large presentations keep a fixed radius. On an island 120 points high half the height
    // would be 60, but the radius stays at 32, or 24 for a song.
    const std::pair<P, double> large[] = {{P::alert, 32}, {P::open, 32}, {P::song, 24}};
    for (auto [p, r] : large) {
        g = NotchRootView::geometry(p, CameraArea::island, {300, 120});
        EXPECT_EQ(g.bottomRadius, r);
        // The geometry is taken again for a notch, where large shapes flare out by 14 points
        // instead of the closed notch's 6.
        g = NotchRootView::geometry(p, CameraArea::notch, {300, 120});
        EXPECT_EQ(g.sideInset, 14);
        EXPECT_EQ(g.springResponse, 0.42);
        EXPECT_EQ(g.springDamping, 0.8);
    }
}

// Adds to the view model fixture a way to draw one presentation off screen and see which parts of
// it are filled.
class NotchViewsTest : public pelko::testing::ViewModelTest {
public:
    // The views want a shared pointer, but the fixture owns the model through a unique one. The
    // deleter does nothing, so this pointer must not be kept beyond the fixture's life.
    std::shared_ptr<NotchViewModel> model() { return {vm.get(), [](NotchViewModel*) {}}; }

    // Where the content of a presentation puts ink: the left wing, the housing, the right wing.
    struct Ink {
        // In screen order, which the braced lists in the tests rely on.
        bool left, middle, right;
        bool operator==(const Ink&) const = default;
    };
    // Draws the compact content at the size the model would give it and searches the picture for
    // pixels that are not black. The model must already hold the data the presentation needs.
    Ink inkOf(P p) {
        Size notch = vm->notchSize.get();
        Size body = NotchViewModel::size(p, vm->page.get(), notch, vm->showsStrip(), vm->area.get());
        EnvironmentValues env;
        env.colorScheme = ColorScheme::dark;
        env.foreground = ui::Color::white;
        // At scale 1 a pixel is a point, so the widths below can serve directly as pixel
        // positions.
        OffscreenHost host(1, env, &loop);
        // The frame after the first, once what appeared has settled (the headphones enter).
        auto content = [&] {
            // The black backing makes ink mean any pixel with some colour in it.
            return NotchRootView::content(model(), p, loop.now()).background(View(ui::Color::black));
        };
        // Content that has just appeared may still be entering, and tiny or clear content would
        // count as missing. It is laid out twice and given two seconds to settle before the
        // picture is taken.
        host.update(content(), body);
        host.update(content(), body);
        loop.advance(2);
        Bitmap picture = host.render(content(), body);
        // The housing sits in the middle, so the remaining width is split evenly. Music on a
        // 185-point notch is 273 wide, which gives (273 - 185) / 2 = 44 for each wing.
        const double wing = (body.width - notch.width) / 2;
        auto any = [&](double from, double to) {
            for (int y = 0; y < picture.height(); ++y)
                for (int x = int(from); x < int(to) && x < picture.width(); ++x)
                    if ((picture.pixel(x, y) & 0xffffff) != 0) return true;
            // An empty range ends here too: a closed notch has wings of width 0 and so no ink in
            // them.
            return false;
        };
        // The middle is searched one pixel in from both of its edges, so that a soft edge at the
        // border of a wing is not taken for content under the housing.
        return {any(0, wing), any(wing + 1, wing + notch.width - 1), any(wing + notch.width, body.width)};
    }
};

// Lets a failed comparison name the three parts. Without it the test library would print bytes.
std::ostream& operator<<(std::ostream& os, const NotchViewsTest::Ink& ink) {
    return os << "left " << ink.left << " middle " << ink.middle << " right " << ink.right;
}

// Whatever is drawn behind the camera housing can't be seen, so a compact presentation has to keep
// its content in the wings.
TEST_F(NotchViewsTest, CompactContentFillsTheWingsAndLeavesTheHousingEmpty) {
    const Date now = loop.now();
    // This and the writes below give data to the presentations that draw nothing without it. No
    // song is set, and music must fill both wings all the same.
    vm->airPods.current = AirPodsMonitor::Headphones{"Pods", "airpodspro", 80, std::nullopt, std::nullopt, std::nullopt};
    addOns().calls.showDemo(CallMonitor::Call{"com.example.call", now - 75});
    CalendarReminders::AgendaItem item;
    item.title = "Review";
    item.start = now + 300;
    item.end = now + 900;
    item.color = colors::blue;
    vm->calendar.upcoming = item;
    addOns().progress.fraction = 0.45;
    addOns().ai.working = AIWork::Work{AIWork::Tool::claude, now - 10, "site", "s"};
    Weather::Place place{"Here", 1, 0, "UTC"};
    addOns().weather.showDemo({{place, {10, "cloud.sun.fill", "Cloudy", 12, 4, {{now + 1800, 9, "cloud.rain.fill"}}}}});

    const Ink both{true, false, true};
    // Two rows differ from the rest: closed shows nothing at all, and awake has an icon on the
    // left with nothing opposite it.
    const std::pair<P, Ink> cases[] = {
        {P::closed, {false, false, false}},
        {P::music, both},
        {P::volume, both},
        {P::brightness, both},
        {P::airpods, both},
        {P::battery, both},
        {P::call, both},
        {P::event, both},
        {P::download, both},
        {P::rain, both},
        {P::charging, both},
        {P::awake, {true, false, false}},
        {P::agent, both},
    };
    for (auto [p, ink] : cases) EXPECT_EQ(inkOf(p), ink) << p.rawName();

    // The timer and stopwatch share one clock and are tried one after the other. The timer is
    // cancelled first, so that the second picture does not depend on it.
    vm->clock.startTimer(300, now);
    EXPECT_EQ(inkOf(P::timer), both);
    vm->clock.cancelTimer();
    vm->clock.startOrStopStopwatch(now);
    EXPECT_EQ(inkOf(P::stopwatch), both);
}

// A presentation can be drawn when its data has already gone, for instance while it is leaving. It
// must then stay blank and not fail on the empty value.
TEST_F(NotchViewsTest, MissingDataDrawsNothing) {
    vm->airPods.current = std::nullopt;
    for (P p : {P::airpods, P::alert, P::call, P::event, P::rain, P::agent})
        EXPECT_EQ(inkOf(p), (Ink{false, false, false})) << p.rawName();
}

// Checks the choice of header from the model's state alone, without drawing it. The strip decides
// where the tabs go, the lock decides whether the button is offered, and the housing decides
// whether there is room for a badge.
TEST_F(NotchViewsTest, HeaderForms) {
    using L = HeaderForm::Left;
    using R = HeaderForm::Right;
    struct Case {
        // The first four fields are set on the model, and the rest is what the header must then
        // be.
        bool strip, locked;
        CameraArea area;
        double rowHeight;
        L left;
        R right;
        // Once the tabs move to the strip below, the left side of the header row is left empty.
        bool stripBelow;
    };
    const Case cases[] = {
        {false, false, CameraArea::notch, 32, L::tabs, R::badgeAndButton, false},
        {false, true, CameraArea::notch, 32, L::tabs, R::badge, false},
        {true, false, CameraArea::notch, 32, L::empty, R::badge, true},
        {true, false, CameraArea::island, 32, L::empty, R::badge, true},
        {true, false, CameraArea::none, 6, L::empty, R::empty, true},
    };
    for (const Case& c : cases) {
        // Weather has a page of its own, which is enough to bring the strip. An empty set takes it
        // away again for the next row.
        settings().addOns = c.strip ? std::set<AddOn>{AddOn::weather} : std::set<AddOn>{};
        vm->isLocked = c.locked;
        vm->area = c.area;
        HeaderForm form = headerForm(*vm, loop.now());
        EXPECT_FALSE(form.bandOnly);
        // The row is as high as the notch, 32 points, or 6 without a housing. Those 6 are too few
        // for a badge, so both sides are empty there.
        EXPECT_EQ(form.rowHeight, c.rowHeight);
        EXPECT_EQ(form.left, c.left);
        EXPECT_EQ(form.right, c.right);
        EXPECT_EQ(form.strip, c.stripBelow);
    }
    // The mirror page has only a band as tall as the notch, even with add-ons on.
    settings().addOns = std::set<AddOn>{AddOn::weather};
    // The last row of the table left the area at none, which would give a height of 6 instead of
    // the notch's 32.
    vm->area = CameraArea::notch;
    vm->isLocked = false;
    vm->page = Page::mirror;
    HeaderForm mirror = headerForm(*vm, loop.now());
    EXPECT_TRUE(mirror.bandOnly);
    EXPECT_EQ(mirror.rowHeight, 32);
    // Weather is on, so any other unlocked page would have the strip here. The mirror page goes
    // without it.
    EXPECT_FALSE(mirror.strip);
}

// A running clock needs room in the header, so the button gives up its label.
TEST_F(NotchViewsTest, AddOnsButtonLosesItsLabelWhileATimerOrStopwatchRuns) {
    const Date now = loop.now();
    EXPECT_TRUE(headerForm(*vm, now).labelled);
    vm->clock.startTimer(300, now);
    EXPECT_FALSE(headerForm(*vm, now).labelled);
    // A paused timer still counts, so the label stays away until the timer is cancelled.
    vm->clock.pauseTimer(now);
    EXPECT_FALSE(headerForm(*vm, now).labelled);
    vm->clock.cancelTimer();
    vm->clock.startOrStopStopwatch(now);
    EXPECT_FALSE(headerForm(*vm, now).labelled);
    // The same call that started the stopwatch stops it, and a stopped one gives the label back.
    vm->clock.startOrStopStopwatch(now);
    EXPECT_TRUE(headerForm(*vm, now).labelled);
}

// Flattens a menu into strings so that one comparison covers its order, its dividers and which
// items are off. A divider becomes an empty string.
std::vector<std::string> titles(const std::vector<ui::MenuItem>& items) {
    std::vector<std::string> out;
    for (const auto& i : items) out.push_back(i.divider ? "" : i.title + (i.disabled ? " (off)" : ""));
    return out;
}

TEST_F(NotchViewsTest, TabContextMenuActsOnTheSettings) {
    settings().addOns = std::set<AddOn>{AddOn::weather};
    loop.runUntilIdle();
    auto pages = vm->availablePages();
    // Media, clock and weather. The checks below rely on media being first, since that tab's first
    // item must be off.
    ASSERT_GE(pages.size(), 3u);
    ASSERT_EQ(pages.front(), Page::media);

    // Neither built-in tab offers to be turned off; that item belongs to pages that come from an
    // add-on.
    EXPECT_EQ(titles(TabIcon{*vm, Page::media}.contextMenu()),
              (std::vector<std::string>{"Put Now Playing First (off)", "", "Add More\u2026", "Edit Layout\u2026"}));
    EXPECT_EQ(titles(TabIcon{*vm, Page::clock}.contextMenu()),
              (std::vector<std::string>{"Put Clock First", "", "Add More\u2026", "Edit Layout\u2026"}));

    // This menu is kept and its actions are run one by one below. The positions are 0 for first
    // place, 1 for turning off, 2 for the divider, 3 for adding more and 4 for the layout, so a
    // new item would shift them.
    auto weather = TabIcon{*vm, Page::weather}.contextMenu();
    EXPECT_EQ(titles(weather),
              (std::vector<std::string>{"Put Weather First", "Turn Off Weather", "", "Add More\u2026", "Edit Layout\u2026"}));
    weather[0].action();
    loop.runUntilIdle();
    // The new order must show both in what the model offers and in the stored setting.
    EXPECT_EQ(vm->availablePages().front(), Page::weather);
    EXPECT_EQ(settings().pageOrder->front(), Page::weather);

    weather[1].action();
    loop.runUntilIdle();
    EXPECT_FALSE(settings().addOns->contains(AddOn::weather));
    auto after = vm->availablePages();
    EXPECT_EQ(std::find(after.begin(), after.end(), Page::weather), after.end());

    // The weather page is gone by now, but the items that do not concern it still work from the
    // old menu.
    weather[3].action();
    EXPECT_EQ(vm->page.get(), Page::gallery);

    // The settings window is shared by the whole process and other tests may have shown it, so the
    // count is compared with its value just before.
    const int shows = SettingsWindow::shared().showCount();
    weather[4].action();
    EXPECT_EQ(SettingsWindow::shared().showCount(), shows + 1);
    EXPECT_EQ(SettingsWindow::shared().place.get(), SettingsWindow::Place::of(SettingsWindow::Place::Kind::arrange));
}

// Goes through the real layout, so the points used here depend on the sizes of the tabs.
TEST_F(NotchViewsTest, TabsTakeClicksAndOfferTheirMenuInTheRow) {
    vm->page = Page::clock;
    // Starts from the clock, so that the click on the first tab has something to change.
    loop.runUntilIdle();
    OffscreenHost host(1, {}, &loop);
    host.update(NotchTabs(*vm), {300, 22});
    // The first tab sits after the 16-point leading space; each tab is 28 wide with 4 between.
    auto menu = host.contextMenuAt({16 + 14, 11});
    ASSERT_TRUE(menu);
    EXPECT_EQ(titles(menu->items), (std::vector<std::string>{"Put Now Playing First (off)", "", "Add More\u2026", "Edit Layout\u2026"}));
    // A click is a press and a release at the same point. The page then changes on the next turn
    // of the loop.
    host.pointerDown({16 + 14, 11});
    host.pointerUp({16 + 14, 11});
    loop.runUntilIdle();
    EXPECT_EQ(vm->page.get(), Page::media);
    EXPECT_EQ(host.helpAt({16 + 14, 11}), "Now Playing");

    const int shows = SettingsWindow::shared().showCount();
    // The gear comes after the last tab. Each tab takes 28 + 4 = 32 points, so with two pages its
    // middle is at 16 + 64 + 14 = 94.
    const double gear = 16 + double(vm->availablePages().size()) * 32 + 14;
    // Lays the tabs out again for the new page before the gear is pressed.
    host.update(NotchTabs(*vm), {300, 22});
    host.pointerDown({gear, 11});
    host.pointerUp({gear, 11});
    EXPECT_EQ(SettingsWindow::shared().showCount(), shows + 1);
}

// The one button goes both ways, and its help text follows the page. Both clicks take effect
// without a turn of the loop.
TEST_F(NotchViewsTest, AddOnsButtonGoesToTheGalleryAndBackToTheFirstPage) {
    vm->page = Page::clock;
    AddOnsButton button{*vm, true};
    EXPECT_EQ(button.help(), "Add weather, notes, reminders and more");
    button.click();
    EXPECT_EQ(vm->page.get(), Page::gallery);
    EXPECT_EQ(button.help(), "Done");
    button.click();
    // It goes back to the first page, not to the clock page it was pressed on.
    EXPECT_EQ(vm->page.get(), vm->availablePages().front());
}

TEST_F(NotchViewsTest, FilesDropOnTheNotchOnlyWhileTheTrayIsOnAndTheScreenUnlocked) {
    const std::vector<DropItem> files{{kFileURLType, "file:///tmp/a.txt"}, {kFileURLType, "file:///tmp/b.txt"}};
    // The body is 760 wide, so this is the middle of the notch, 10 points below the top edge.
    const Point onNotch{380, 10};
    // Makes a new host each time so that the layout reflects the settings of the moment. It asks
    // first whether the type would be accepted, as a drag does while it hovers, and then drops the
    // files; both answers must agree.
    auto drop = [&] {
        OffscreenHost host(1, {}, &loop);
        host.update(NotchRootView::body(model(), loop.now()), {760, 340});
        bool accepts = host.acceptsDrop(onNotch, {kFileURLType});
        return std::pair{accepts, host.drop(onNotch, files)};
    };
    vm->page = Page::clock;
    // Without the tray the drop is refused, and the page must not move either.
    EXPECT_EQ(drop(), (std::pair{false, false}));
    EXPECT_EQ(vm->page.get(), Page::clock);

    settings().addOns = std::set<AddOn>{AddOn::tray};
    // The tray is now on, so the lock alone has to be what refuses the files.
    vm->isLocked = true;
    EXPECT_EQ(drop(), (std::pair{false, false}));

    vm->isLocked = false;
    EXPECT_EQ(drop(), (std::pair{true, true}));
    // A successful drop also turns to the tray, so the files can be seen where they landed.
    EXPECT_EQ(vm->page.get(), Page::tray);
}

TEST_F(NotchViewsTest, PagesWithoutTheirSubsystemShowALabelledPlaceholder) {
    // The open weather page is drawn (not blank): its placeholder has ink below the header.
    settings().addOns = std::set<AddOn>{AddOn::weather};
    vm->page = Page::weather;
    // Shows the open presentation without going through the opening itself.
    vm->forcedPresentation = P::open;
    EnvironmentValues env;
    OffscreenHost host(1, env);
    Bitmap picture = host.render(NotchRootView::body(model(), loop.now()), {760, 340});
    Size size = vm->size();
    // Counts coloured pixels in the middle of the page: x from 300 to 460 lies around the centre
    // at 380, and y starts at 80, below the 32 points of header and the 30 of the strip. The last
    // 20 points are left out, to keep away from the bottom edge.
    int lit = 0;
    for (int y = 80; y < int(size.height) - 20; ++y)
        for (int x = 300; x < 460; ++x)
            if ((picture.pixel(x, y) & 0xffffff) != 0) ++lit;
    // A few stray pixels are not a label, so more than 20 are asked for.
    EXPECT_GT(lit, 20);
}

// The event, rain and agent symbols are the activity's icon at its 14 points, like every
// simple activity's; no font of their own.
TEST_F(NotchViewsTest, EventRainAndAgentSymbolsDrawAtTheActivitysFourteenPoints) {
    const Date now = loop.now();
    CalendarReminders::AgendaItem item;
    item.title = "Review";
    item.start = now + 300;
    item.end = now + 900;
    vm->calendar.upcoming = item;
    addOns().ai.working = AIWork::Work{AIWork::Tool::claude, now - 10, "site", "s"};
    Weather::Place place{"Here", 1, 0, "UTC"};
    addOns().weather.showDemo({{place, {10, "cloud.sun.fill", "Cloudy", 12, 4, {{now + 1800, 9, "cloud.rain.fill"}}}}});

    // Each presentation with the symbol it is expected to draw. The name is needed to measure the
    // same symbol separately below.
    const std::pair<P, std::string> cases[] = {
        {P::event, "calendar"}, {P::rain, "cloud.rain.fill"}, {P::agent, "sparkle"}};
    for (const auto& [p, name] : cases) {
        OffscreenHost host(1, {}, &loop);
        host.render(NotchRootView::content(model(), p, now),
                    NotchViewModel::size(p, vm->page.get(), vm->notchSize.get(), false, vm->area.get()));
        const RenderNode* icon = nullptr;
        // Goes depth first and keeps the first image that has content, which is the activity's
        // icon. The pointer leads into the host's tree, so it is used before the host goes out of
        // scope.
        std::function<void(const RenderNode&)> walk = [&](const RenderNode& n) {
            if (!icon && n.content && n.identity.ends_with("/image")) icon = &n;
            for (const auto& c : n.children) walk(*c);
        };
        walk(*host.renderTree());
        ASSERT_TRUE(icon) << p.rawName();
        // Measures the symbol by itself at the wanted size, so that the test holds no widths of
        // its own.
        Size at14 =
            ui::testing::sizeFor(SystemImage(name).font(Font::system(14, FontWeight::semibold)), ProposedSize{});
        Size at13 =
            ui::testing::sizeFor(SystemImage(name).font(Font::system(13, FontWeight::semibold)), ProposedSize{});
        // Guards the test itself: if 13 and 14 points gave the same height, the comparison below
        // could not tell the two fonts apart.
        ASSERT_NE(at14.height, at13.height);
        EXPECT_EQ(icon->target.frame.size.width, at14.width) << p.rawName();
        EXPECT_EQ(icon->target.frame.size.height, at14.height) << p.rawName();
    }
}

// The headphones spring in each time their activity comes on screen: the symbol from a fifth of
// its size and the ring from empty, once the flag has flipped; not again while it stays.
TEST_F(NotchViewsTest, TheHeadphonesEnterEachTimeTheirActivityComesOnScreen) {
    // Two levels are given, 60 and 40, and no single one. The ring has to end at the lower, 0.4.
    vm->airPods.current = AirPodsMonitor::Headphones{"Pods", "airpodspro", std::nullopt, 60, 40, std::nullopt};
    const Size body = NotchViewModel::size(P::airpods, vm->page.get(), vm->notchSize.get(), false, vm->area.get());
    OffscreenHost host(1, {}, &loop);
    int asked = 0;
    // Counts the requests for another frame. The entrance depends on one, since the flag flips
    // only after the content has first been laid out.
    host.needsFrame = [&] { ++asked; };
    auto frame = [&](P p) { host.update(NotchRootView::content(model(), p, loop.now()), body); };
    // Finds the first node whose identity ends in the given text. The endings follow the order in
    // which the view applies its modifiers, so changing that order means changing them here.
    auto find = [&](const std::string& suffix) {
        const RenderNode* found = nullptr;
        std::function<void(const RenderNode&)> walk = [&](const RenderNode& n) {
            if (!found && n.identity.ends_with(suffix)) found = &n;
            for (const auto& c : n.children) walk(*c);
        };
        walk(*host.renderTree());
        return found;
    };
    auto symbolScale = [&] { return find("/anim/opacity/rotation/scale")->presented.scale.width; };
    // The last number of the ring's shape is where its arc ends, as a part of the full circle.
    auto ringArc = [&] { return find("/anim/rotation/shape")->presented.shapeData.back(); };

    // The second round shows that leaving the screen resets the entrance, so that it is played
    // again.
    for (int entrance = 0; entrance < 2; ++entrance) {
        SCOPED_TRACE("entrance " + std::to_string(entrance));
        frame(P::airpods);
        EXPECT_GT(asked, 0) << "the flag's flip asks for the next frame";
        host.refresh();  // that frame, which lays out the activity alone
        // The starting values have to be visible in this frame. If the flag flipped during the
        // first layout, the symbol would appear at full size with nothing to animate from.
        EXPECT_DOUBLE_EQ(symbolScale(), 0.2);
        EXPECT_EQ(ringArc(), 0);
        // Two seconds are enough for the spring to settle, and the tick brings the presented
        // values up to date.
        loop.advance(2);
        host.tick();
        EXPECT_DOUBLE_EQ(symbolScale(), 1);
        EXPECT_DOUBLE_EQ(ringArc(), 0.4);
        frame(P::airpods);  // a rebuild while it stays: no new entrance
        EXPECT_DOUBLE_EQ(symbolScale(), 1);
        frame(P::volume);  // away, and back with the next connection
        loop.advance(1);
        // Cleared after the headphones have left, so that the next round's check counts just the
        // requests of its own entrance.
        asked = 0;
    }
}

// Without a camera housing the open notch draws its outline over the page: the controls under
// it still take clicks.
TEST_F(NotchViewsTest, TheMediaPagesControlsTakeClicksUnderTheOutline) {
    vm->nowPlaying.appBundleID = std::string("org.example.player");
    vm->nowPlaying.title = "Song";
    vm->nowPlaying.isPlaying = true;
    vm->nowPlaying.duration = 200.0;
    vm->isOpen = true;
    vm->page = Page::media;
    // The notch comes first as the plain case; with none, the outline lies over the controls and
    // must let the click through.
    for (CameraArea area : {CameraArea::notch, CameraArea::none}) {
        vm->area = area;
        loop.runUntilIdle();
        OffscreenHost host(1, {}, &loop);
        // One second in steps of a sixtieth. The body moves to its open size over these frames,
        // and a click made earlier would miss the button.
        for (int frame = 0; frame < 60; ++frame) {  // the body's spring settles
            loop.advance(1.0 / 60);
            host.update(NotchRootView::body(model(), loop.now()), {760, 340});
        }
        // Read again on each round, because the first click has already changed it. The test asks
        // for a change, not for a certain state.
        const bool playing = vm->nowPlaying.isPlaying.get();
        // The row lies 113 points under the header, so y is 32 + 113 = 145 with a notch and 6 +
        // 113 = 119 without a housing.
        const double y = vm->headerHeight() + 113;  // the play button's row
        host.pointerDown({380, y});
        host.pointerUp({380, y});
        EXPECT_NE(vm->nowPlaying.isPlaying.get(), playing) << area.rawName();
    }
}

// The media page is the narrowest of the strip's pages: with more tabs than fit, the strip
// there scrolls to the page and fades at both edges, as it does on the wider pages.
TEST_F(NotchViewsTest, OnTheMediaPageTheStripScrollsAndFadesAtItsEdges) {
    settings().addOns = std::set<AddOn>{AddOn::tray,      AddOn::clipboard, AddOn::calendar, AddOn::weather,
                                        AddOn::notes,     AddOn::stats,     AddOn::focus,    AddOn::moments,
                                        AddOn::reminders, AddOn::awake,     AddOn::colour,   AddOn::capture};
    // Media is the sixth of eleven pages, so there are tabs to scroll to on both sides and both
    // edges have something to fade.
    settings().pageOrder =
        std::vector<Page>{Page::tray,  Page::clipboard, Page::calendar, Page::weather, Page::notes,    Page::media,
                          Page::clock, Page::stats,     Page::focus,    Page::moments, Page::reminders};
    vm->isOpen = true;
    vm->page = Page::media;
    vm->area = CameraArea::none;
    loop.runUntilIdle();
    const Size size = vm->size();
    // The reference picture was made at this width. If it changes, this line says so more clearly
    // than a picture that does not match.
    EXPECT_EQ(size.width, 410);
    OffscreenHost host(2, {}, &loop);
    // Built anew for each use, so that the second one shows the strip where its scroll has come to
    // rest.
    auto page = [&] {
        return OpenNotchView(model(), loop.now())
            .frame(size.width, size.height, Alignment::top)
            .background(View(ui::Color::black))
            .colorScheme(ColorScheme::dark);
    };
    // This first layout starts the scroll to the current tab; a picture taken now would catch it
    // on its way.
    host.update(page(), size);
    loop.advance(1);  // the strip's scroll settles
    Bitmap picture = host.render(page(), size);
    EXPECT_TRUE(ui::testing::matchesReference(picture, "app/testdata/media_page_strip.png"));
}

// The notch opening on its media page with a song playing, changing page and closing again:
// each frame drawn as its changes into the kept picture is the whole frame's picture.
TEST_F(NotchViewsTest, DrawnAsChangesTheOpeningAndClosingNotchIsTheWholeFramesPicture) {
    vm->nowPlaying.appBundleID = std::string("org.example.player");
    vm->nowPlaying.title = "Song";
    vm->nowPlaying.artist = "Artist";
    vm->nowPlaying.isPlaying = true;
    vm->nowPlaying.duration = 200.0;
    vm->page = Page::media;
    loop.runUntilIdle();
    EnvironmentValues env;
    env.colorScheme = ColorScheme::dark;
    env.foreground = ui::Color::white;
    OffscreenHost host(2, env, &loop);
    // 760 by 340 points at scale 2. The first picture is drawn in full for every frame, while the
    // second is never cleared and takes only the changes, so one missed area stays wrong and is
    // found.
    Bitmap whole(1520, 680, 2), kept(1520, 680, 2);
    const int stride = cairo_image_surface_get_stride(whole.surface());
    int small = 0;
    for (int frame = 0; frame < 150; ++frame) {
        // The notch opens after three closed frames, changes page at frame 60 and closes at 100.
        // At 60 frames a second that leaves time to settle after each, and 50 frames for the
        // closing.
        if (frame == 3) vm->isOpen = true;
        if (frame == 60) vm->page = Page::clock;
        if (frame == 100) vm->isOpen = false;
        loop.advance(1.0 / 60);
        host.update(NotchRootView::body(model(), loop.now()), {760, 340});
        host.drawInto(whole);
        double drawn = 0;
        // Adds up the areas that were redrawn, so that redrawing everything each time can't pass
        // for drawing changes.
        for (const Rect& r : host.drawChangesInto(kept)) drawn += r.width() * r.height();
        // Small means less than a quarter of the whole, 760 x 340 / 4 = 64600 square points. Frame
        // 0 is left out because the kept picture is still blank then.
        if (frame > 0 && drawn < 760 * 340 / 4) ++small;
        // Compares every byte of the 680 rows, so a difference of one shade in one pixel is enough
        // to fail.
        const bool same = std::memcmp(cairo_image_surface_get_data(whole.surface()),
                                      cairo_image_surface_get_data(kept.surface()), size_t(stride) * 680) == 0;
        if (!same) {
            // Both pictures are saved before the assertion below ends the test, so that they can
            // be looked at side by side.
            whole.writePNG(std::filesystem::temp_directory_path() / "pelko-notch-whole.png");
            kept.writePNG(std::filesystem::temp_directory_path() / "pelko-notch-changes.png");
        }
        ASSERT_TRUE(same) << "frame " << frame << " (pictures in the temporary folder)";
    }
    // Equal pictures alone would not show that any drawing was saved. More than 40 of the 149
    // counted frames have to be small.
    EXPECT_GT(small, 40);  // the settled frames drew little or nothing
}

}  // namespace
}  // namespace pelko
