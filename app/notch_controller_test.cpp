#include "app/notch_controller.h"

#include <cairo.h>
#include <gtest/gtest.h>

#include "app/app_delegate.h"
#include "app/notch_controller_test_support.h"
#include "core/diagnostic_log.h"
#include "platform/files.h"
#include "platform/keys.h"
#include "platform/menu.h"
#include "platform/pasteboard.h"
#include "platform/ui/picture_bitmaps.h"
#include "platform/ui/pop_up_menu.h"
#include "platform/ui/render_tree.h"
#include "platform/ui/symbols.h"
#include "platform/ui/text_engine.h"
#include "platform/ui/text_field.h"
#include "platform/ui/view_host.h"
#include "platform/workspace.h"

namespace pelko {
namespace {

using testing::ControllerTest;
using testing::kNoon;
using testing::laptop;

// MARK: Placement

TEST_F(ControllerTest, HangsThePanelFromTheTopEdgeCentredOnTheHousing) {
    start();
    EXPECT_EQ(panel().frame(), Rect(756 - 380, 982 - 340, 760, 340));
    EXPECT_TRUE(panel().isVisible());
    EXPECT_TRUE(panel().ignoresMouseEvents());
    EXPECT_EQ(vm().area.get(), CameraArea::notch);
    EXPECT_EQ(vm().notchSize.get(), Size(185, 32));
}

TEST_F(ControllerTest, AWideScreenWithoutHousingScalesThePanel) {
    screens.list = {laptop(0, false, 2560)};
    start();
    // Scale 1.3 and the top inset of 5 points below the 32-point menu bar.
    EXPECT_EQ(vm().scale.get(), 1.3);
    EXPECT_EQ(panel().frame(), Rect(1280 - 494, 982 - (442 + 37), 988, 442 + 37));
    EXPECT_EQ(panel().frame().maxY(), 982);
}

TEST_F(ControllerTest, ScreenChangesAndANewDisplayChoiceMoveThePanel) {
    screens.list = {laptop(0), laptop(1512, false)};
    start();
    EXPECT_EQ(panel().frame().midX(), 756);

    // The same choice again changes nothing; another one moves on the next turn.
    settings().displayChoice = DisplayChoice::builtIn;
    loop.runUntilIdle();
    EXPECT_EQ(panel().frame().midX(), 756);
    settings().displayChoice = DisplayChoice::pointer;
    input.moveTo({2000, 500});
    loop.runUntilIdle();
    EXPECT_EQ(panel().frame().midX(), 1512 + 756);

    // A screen moved: placed again at once.
    screens.setScreens({laptop(0), laptop(-1512, false)});
    EXPECT_EQ(panel().frame().midX(), 756);  // the pointer is on no screen: the built-in one
}

TEST_F(ControllerTest, WithoutScreensThePanelKeepsItsFrame) {
    start();
    Rect before = panel().frame();
    screens.setScreens({});
    EXPECT_EQ(panel().frame(), before);
}

TEST_F(ControllerTest, FollowsThePointerToAnotherScreenWithinASecond) {
    settings().displayChoice = DisplayChoice::pointer;
    screens.list = {laptop(0), laptop(1512, false)};
    start();
    moveTo({2000, 500});
    // No move of its own: the 1 s timer finds it.
    screens.list = {laptop(0), laptop(1512, false)};
    wait(1.0);
    EXPECT_EQ(notch->notchMidX(), 1512 + 756);
    moveTo({100, 100});
    wait(1.0);
    EXPECT_EQ(notch->notchMidX(), 756);
}

TEST_F(ControllerTest, TheScreenCheckRunsOnlyWhileThePointerCanBeFollowed) {
    start();
    wait(21);  // the start-up's one-off timers, and the calendar's first 20 s poll
    auto before = loop.counters();
    wait(10);
    EXPECT_EQ(loop.counters().timerFires - before.timerFires, 0u);  // one screen: nothing to follow

    settings().displayChoice = DisplayChoice::pointer;
    screens.setScreens({laptop(0), laptop(1512, false)});
    before = loop.counters();
    wait(10);
    EXPECT_GE(loop.counters().timerFires - before.timerFires, 10u);
}

TEST_F(ControllerTest, OnWaylandThereIsNoPointerToFollow) {
    windows.reach = platform::WindowSystem::PointerReach::ownSurfaces;
    settings().displayChoice = DisplayChoice::pointer;
    screens.list = {laptop(0), laptop(1512, false)};
    start();
    wait(21);
    const auto before = loop.counters();
    wait(10);
    EXPECT_EQ(loop.counters().timerFires - before.timerFires, 0u);
}

TEST_F(ControllerTest, WithOneScreenTheNotchStays) {
    settings().displayChoice = DisplayChoice::pointer;
    start();
    moveTo({3000, 500});
    wait(2);
    EXPECT_EQ(notch->notchMidX(), 756);
}

// MARK: Hover and the tick loop

TEST_F(ControllerTest, RestingOnTheNotchOpensItAfterTheHoverDelay) {
    start();
    EXPECT_FALSE(notch->isTicking());
    moveTo(onNotch);
    EXPECT_TRUE(notch->isTicking());
    wait(0.07);
    EXPECT_FALSE(vm().isOpen.get());
    wait(0.05);
    EXPECT_TRUE(vm().isOpen.get());
    EXPECT_FALSE(panel().ignoresMouseEvents());
    EXPECT_EQ(haptics.performed.size(), 1u);
}

TEST_F(ControllerTest, MovingOffEarlierResetsTheWait) {
    start();
    moveTo(onNotch);
    wait(0.06);
    moveTo({756, 900});  // below the notch, still near enough to tick
    wait(0.03);
    moveTo(onNotch);
    wait(0.06);
    EXPECT_FALSE(vm().isOpen.get());
    wait(0.04);
    EXPECT_TRUE(vm().isOpen.get());
}

TEST_F(ControllerTest, WithoutAHousingTheWaitIsLongerAndOnlyTheTopStripCounts) {
    screens.list = {laptop(0, false)};
    settings().restingHandle = false;
    start();
    // The strip is 220 wide and 7 high at the top edge, plus 6 points either side for hovering.
    EXPECT_EQ(notch->restingRect(), Rect(756 - 110, 982 - 3, 220, 7));
    moveTo({756, 975});  // 7 points down: outside
    wait(0.5);
    EXPECT_FALSE(vm().isOpen.get());
    moveTo({756 + 114, 980});  // in the widened strip
    wait(0.19);
    EXPECT_FALSE(vm().isOpen.get());
    wait(0.05);
    EXPECT_TRUE(vm().isOpen.get());
}

TEST_F(ControllerTest, ABareScreenWithTheHandleReactsToTheHandleInTheMenuBar) {
    screens.list = {laptop(0, false)};
    start();
    EXPECT_EQ(notch->restingRect(), Rect(756 - 60, 982 - 32, 120, 33));
}

TEST_F(ControllerTest, AHeldButtonWithoutFilesDoesNotOpen) {
    start();
    input.press();
    moveTo(onNotch);
    wait(0.5);
    EXPECT_FALSE(vm().isOpen.get());
}

TEST_F(ControllerTest, DraggingFilesOpensOnTheTrayPageEvenWhenWaitingForAClick) {
    settings().addOns = std::set<AddOn>{AddOn::tray};
    settings().opensOnClick = true;
    start();
    input.press();
    loop.runUntilIdle();
    drag.beginDrag({"text/uri-list"});
    moveTo(onNotch);
    wait(0.1);
    EXPECT_TRUE(vm().isOpen.get());
    EXPECT_EQ(vm().page.get(), NotchPage::tray);
}

TEST_F(ControllerTest, DraggingFilesNeedsTheTrayAndAnUnlockedScreen) {
    struct Case {
        bool tray, locked, files;
    };
    for (Case c : {Case{false, false, true}, Case{true, true, true}, Case{true, false, false}}) {
        SCOPED_TRACE(::testing::Message() << c.tray << c.locked << c.files);
        settings().addOns = c.tray ? std::set<AddOn>{AddOn::tray} : std::set<AddOn>{};
        start();
        vm().isLocked = c.locked;
        input.press();
        drag.beginDrag({c.files ? "text/uri-list" : "text/plain"});
        EXPECT_FALSE(notch->isDraggingFiles());
        input.release();
        notch.reset();
    }
}

TEST_F(ControllerTest, WaitingForAClickHoverDoesNotOpenButAClickDoes) {
    settings().opensOnClick = true;
    start();
    moveTo(onNotch);
    wait(0.5);
    EXPECT_FALSE(vm().isOpen.get());
    EXPECT_FALSE(panel().ignoresMouseEvents());  // the click must land on the panel
    click();
    EXPECT_TRUE(vm().isOpen.get());
}

TEST_F(ControllerTest, OnABareScreenHoverOpensEvenWhenWaitingForAClick) {
    screens.list = {laptop(0, false)};
    settings().opensOnClick = true;
    start();
    moveTo({756, 970});
    wait(0.25);
    EXPECT_TRUE(vm().isOpen.get());
}

TEST_F(ControllerTest, TheOpenNotchClosesOnlyAfterThePointerWasAwayForMoreThanATenth) {
    start();
    notch->open();
    loop.runUntilIdle();
    Rect open = notch->notchRect(vm().size());
    moveTo({open.maxX() + 11, open.midY()});  // within the 12-point margin
    wait(0.5);
    EXPECT_TRUE(vm().isOpen.get());
    moveTo({open.maxX() + 13, open.midY()});
    wait(0.1);
    EXPECT_TRUE(vm().isOpen.get());
    wait(0.05);
    EXPECT_FALSE(vm().isOpen.get());
    EXPECT_TRUE(panel().ignoresMouseEvents());
}

TEST_F(ControllerTest, TheOpenNotchStaysWhileSomethingHoldsIt) {
    struct Case {
        const char* name;
        std::function<void(ControllerTest&)> hold;
    };
    std::vector<Case> cases{
        {"menu", [](ControllerTest&) { platform::Menu::didBeginTracking().send(); }},
        {"holdsOpen", [](ControllerTest& t) { t.vm().holdsOpen = true; }},
        {"key",
         [](ControllerTest& t) {
             // As when a field of the notes page has the focus (TypingTest follows that road).
             t.vm().page = NotchPage::notes;
             t.settings().addOns = std::set<AddOn>{AddOn::notes};
             t.panel().setAcceptsTyping(true);
             t.panel().makeKey();
         }},
        {"press inside",
         [](ControllerTest& t) {
             t.input.press();
             t.notch->mouseDownInside(&t.panel());
         }},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        start();
        notch->open();
        loop.runUntilIdle();
        c.hold(*this);
        moveTo(away);
        wait(1);
        EXPECT_TRUE(vm().isOpen.get());
        platform::Menu::didEndTracking().send();
        input.release();
        notch.reset();
    }
}

TEST_F(ControllerTest, AnOpenPopUpMenuCountsAsTheProgramsOwnWindow) {
    ui::MemoryMenuPresenter menus;
    ui::MenuPresenter::setShared(&menus);
    start();
    EXPECT_FALSE(notch->isOverOwnPopup(away));
    menus.popUp({ui::MenuItem{"Item", [] {}}}, Rect(away.x - 5, away.y - 5, 10, 10));
    EXPECT_TRUE(notch->isOverOwnPopup(away));
    menus.cancel();
    EXPECT_FALSE(notch->isOverOwnPopup(away));
    ui::MenuPresenter::setShared(nullptr);
}

TEST_F(ControllerTest, WhileAnAlertShowsHoverNeitherOpensNorClosesAndThePanelTakesClicks) {
    start();
    vm().show(someAlert());
    loop.runUntilIdle();
    moveTo(onNotch);
    wait(0.5);
    EXPECT_FALSE(vm().isOpen.get());
    EXPECT_FALSE(panel().ignoresMouseEvents());
    vm().dismissAlert();
    notch->open();
    vm().show(someAlert());
    moveTo(away);
    wait(0.5);
    EXPECT_TRUE(vm().isOpen.get());
}

// On Wayland the pointer is heard only over the panel's input region, so the region is what the
// hover, the swipes and the clicks need, and no more: the rest of the screen keeps its clicks.
TEST_F(ControllerTest, OnWaylandTheInputRegionFollowsTheNotchsRectangles) {
    windows.reach = platform::WindowSystem::PointerReach::ownSurfaces;
    screens.list = {laptop(0, false)};
    settings().restingHandle = false;
    start();
    auto grown12 = [](Rect r) { return r.insetBy(-12, -12); };
    // Closed: the 220 × 7 strip grown by 12 for swipes, which holds it widened by 6 for hovering.
    EXPECT_EQ(panel().inputRegion(), (std::vector<Rect>{Rect(756 - 122, 982 - 15, 244, 31)}));
    settings().restingHandle = true;
    loop.runUntilIdle();
    EXPECT_EQ(panel().inputRegion(), (std::vector<Rect>{grown12(Rect(756 - 60, 982 - 32, 120, 33))}));
    // Open: the notch grown by 12.
    notch->open();
    loop.runUntilIdle();
    EXPECT_EQ(panel().inputRegion(), (std::vector<Rect>{grown12(notch->notchRect(vm().size()))}));
    notch->close();
    loop.runUntilIdle();
    // An alert's card takes clicks; companions' bubbles beside the notch take their own.
    vm().show(someAlert());
    loop.runUntilIdle();
    auto withAlert = panel().inputRegion();
    ASSERT_EQ(withAlert.size(), 2u);
    EXPECT_EQ(withAlert[1], notch->notchRect(vm().size()));
    vm().dismissAlert();
    vm().forcedCompanions = {NotchPresentation::timer};
    loop.runUntilIdle();
    auto withCompanion = panel().inputRegion();
    ASSERT_EQ(withCompanion.size(), 2u);
    const Rect bubble = withCompanion[1];
    EXPECT_GT(bubble.minX(), 756) << "in the right wing";
    EXPECT_EQ(notch->companion({bubble.midX(), bubble.midY()}), NotchPresentation::timer);
    EXPECT_FALSE(notch->companion({bubble.maxX() + 1, bubble.midY()}));
}

TEST_F(ControllerTest, OnWaylandTheIdleClosedNotchDoesNotTick) {
    windows.reach = platform::WindowSystem::PointerReach::ownSurfaces;
    screens.list = {laptop(0, false)};
    start();
    moveTo(onNotch);
    wait(1);
    EXPECT_TRUE(vm().isOpen.get());
    moveTo({756, 0});  // where the pointer reads once it has left the program's surfaces
    wait(1);
    EXPECT_FALSE(vm().isOpen.get());
    EXPECT_FALSE(notch->isTicking());
}

TEST_F(ControllerTest, UnderXwaylandAStripBelowTheBarSeesThePointerArriveAndOpens) {
    windows.reach = platform::WindowSystem::PointerReach::xwayland;
    auto screen = laptop(0, false);
    screen.visibleFrame = Rect(0, 0, 1512, 982 - 32);  // the desktop's bar takes the top 32 points
    screens.list = {screen};
    settings().restingHandle = false;
    start();
    const auto strip = notch->hoverStrip();
    ASSERT_TRUE(strip);
    EXPECT_EQ(*strip, Rect(756 - 116, 950 - NotchController::hoverStripHeight, 232, NotchController::hoverStripHeight));
    EXPECT_EQ(panel().inputRegion(), std::vector<Rect>{*strip});
    // The bar's own middle is not the strip's: the clock there keeps its clicks.
    EXPECT_FALSE(strip->contains({756, 960}));
    moveTo({756, 948});
    EXPECT_TRUE(notch->isTicking());
    wait(0.3);
    EXPECT_TRUE(vm().isOpen.get());
    EXPECT_FALSE(notch->hoverStrip()) << "open, the whole panel takes the pointer";
    moveTo(away);
    wait(0.2);
    EXPECT_FALSE(vm().isOpen.get());
    // Elsewhere there is no strip.
    windows.reach = platform::WindowSystem::PointerReach::everywhere;
    EXPECT_FALSE(notch->hoverStrip());
}

TEST_F(ControllerTest, ClickingACompanionLeadsWithItAndDoesNotOpen) {
    start();
    vm().forcedCompanions = {NotchPresentation::timer, NotchPresentation::rain};
    Point bubble{756 + 92.5 + 12 + 13, 982 - 16};
    moveTo(bubble);
    wait(0.3);
    EXPECT_EQ(vm().hoveredCompanion.get(), NotchPresentation::timer);
    EXPECT_FALSE(vm().isOpen.get());
    EXPECT_FALSE(panel().ignoresMouseEvents());
    click();
    EXPECT_EQ(settings().leadActivity.get(), NotchPresentation::timer);
    EXPECT_FALSE(vm().isOpen.get());
}

TEST_F(ControllerTest, ClosingFromTheMirrorOrTheGalleryGoesBackToTheFirstPage) {
    start();
    for (auto page : {NotchPage::mirror, NotchPage::gallery}) {
        notch->open();
        vm().page = page;
        notch->close();
        EXPECT_EQ(vm().page.get(), NotchPage::media);
    }
}

TEST_F(ControllerTest, OpeningShowsTheTimerTabThenTheRunningStopwatch) {
    start();
    vm().clock.tab = ClockState::Tab::world;
    vm().clock.startOrStopStopwatch(loop.now());
    notch->open();
    EXPECT_EQ(vm().clock.tab.get(), ClockState::Tab::stopwatch);
    notch->close();
    vm().clock.startTimer(300, loop.now());
    notch->open();
    EXPECT_EQ(vm().clock.tab.get(), ClockState::Tab::timer);
}

TEST_F(ControllerTest, AnIdleNotchStopsTickingAndAMoveNearWakesIt) {
    start();
    moveTo(onNotch);
    wait(0.2);
    moveTo(away);
    wait(1);
    EXPECT_FALSE(vm().isOpen.get());
    EXPECT_FALSE(notch->isTicking());
    auto before = loop.counters();
    for (int second = 0; second < 10; ++second) {
        wait(1);
        EXPECT_FALSE(notch->isTicking());
    }
    // A running tick would fire 60 times a second.
    EXPECT_LT(loop.counters().timerFires - before.timerFires, 20u);
    moveTo({756 + 92.5 + 39, 960});  // within 40 points of the notch
    EXPECT_TRUE(notch->isTicking());
}

TEST_F(ControllerTest, ScreensAsleepNeverTick) {
    start();
    power.isAsleep = true;
    loop.runUntilIdle();
    moveTo(onNotch);
    EXPECT_FALSE(notch->isTicking());
}

TEST_F(ControllerTest, TheLockPanelSlowsTheTickAwayFromTheNotch) {
    LockScreenLayer::setMaker([] { return std::make_unique<MemoryLockScreenLayer>(); });
    settings().showOnLockScreen = true;
    start();
    session.lock();
    loop.runUntilIdle();
    moveTo(away);
    wait(0.1);
    EXPECT_TRUE(notch->isTicking());
    EXPECT_EQ(notch->timerInterval(), 0.15);
    moveTo(onNotch);
    wait(0.2);
    EXPECT_EQ(notch->timerInterval(), 1.0 / 60);
}

// Open under a resting pointer the hover loop slows to four a second; a move is heard at once.
TEST_F(ControllerTest, ARestingPointerSlowsTheOpenNotchsTickAndAMoveBringsItBack) {
    start();
    moveTo(onNotch);
    wait(0.5);
    ASSERT_TRUE(notch->vm.isOpen.get());
    EXPECT_EQ(notch->timerInterval(), 1.0 / 60);
    wait(1.5);
    EXPECT_EQ(notch->timerInterval(), NotchController::restingInterval);
    moveTo({onNotch.x + 5, onNotch.y});
    EXPECT_EQ(notch->timerInterval(), 1.0 / 60);
    // Away after a rest: closed as soon as ever.
    wait(1.5);
    moveTo({200, 300});
    wait(0.2);
    EXPECT_FALSE(notch->vm.isOpen.get());
}

// MARK: Typing

// A root view with one text editor over the whole panel while the notch is open on the notes page.
class TypingTest : public ControllerTest {
protected:
    TypingTest() {
        NotchHostingView::setRootView([this](NotchViewModel& model) {
            if (!model.isOpen.get() || model.page.get() != NotchPage::notes) return ui::View(ui::Color::black);
            return ui::TextEditor(ui::TextBinding{[this] { return note; }, [this](const std::string& t) { note = t; }})
                .onExitCommand([&model] {
                    if (model.requestClose) model.requestClose();
                });
        });
        platform::Pasteboard::setGeneral(&board);
        AppDelegate::installEditShortcuts();
    }
    ~TypingTest() override {
        NotchHostingView::setRootView(nullptr);
        platform::Pasteboard::setGeneral(nullptr);
    }
    void paint() {
        cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 760, 340);
        cairo_t* cr = cairo_create(s);
        panel().paintInto(cr);
        cairo_destroy(cr);
        cairo_surface_destroy(s);
    }
    void click(Point inPanel) {
        for (auto kind : {platform::MouseEventKind::down, platform::MouseEventKind::up}) {
            platform::MouseEvent e;
            e.kind = kind;
            e.location = inPanel;
            panel().sendMouse(e);
        }
        paint();
    }
    void key(uint32_t sym, std::string text = {}, uint32_t modifiers = 0) {
        panel().sendKey({true, 0, sym, std::move(text), modifiers});
        paint();
    }

    std::string note = "Buy";
    platform::MemoryPasteboard board;
};

TEST_F(TypingTest, ThePanelTakesTheKeyboardOnlyWhileAFieldOfATypingPageHasTheFocus) {
    settings().addOns = std::set<AddOn>{AddOn::notes};
    start();
    notch->open();
    vm().page = NotchPage::notes;
    paint();
    EXPECT_FALSE(panel().acceptsTyping());  // the page types, but nothing is focused yet
    click({300, 200});
    ASSERT_TRUE(panel().isKeyWindow());
    key('!', "!");
    board.writeString(" milk");
    key('v', {}, platform::KeyModifiers::command);
    EXPECT_EQ(note, "Buy! milk");

    // Another page: no field, no keyboard, the panel still on screen.
    int outs = panel().outCount();
    vm().page = NotchPage::media;
    paint();
    EXPECT_FALSE(panel().acceptsTyping());
    EXPECT_FALSE(panel().isKeyWindow());
    EXPECT_TRUE(panel().isVisible());
    EXPECT_EQ(panel().outCount(), outs + 1);

    // Back and focused again, then Escape: the notch closes and gives the keyboard back.
    vm().page = NotchPage::notes;
    paint();
    click({300, 200});
    ASSERT_TRUE(panel().isKeyWindow());
    key(platform::Keysym::escape);
    EXPECT_FALSE(vm().isOpen.get());
    EXPECT_FALSE(panel().isKeyWindow());
    EXPECT_FALSE(panel().acceptsTyping());
}

// MARK: Swipes

struct SwipeCase {
    const char* name;
    bool open;
    NotchPage page;
    std::vector<Point> deltas;  // as the wheel reports them
    bool natural;
    bool openAfter;
    NotchPage pageAfter;
};

class SwipeTest : public ControllerTest, public ::testing::WithParamInterface<SwipeCase> {};

TEST_P(SwipeTest, TurnsPagesAndShowsTheMirror) {
    const auto& c = GetParam();
    settings().addOns = std::set<AddOn>{AddOn::tray, AddOn::weather};
    start();
    if (c.open) notch->open();
    vm().page = c.page;
    loop.runUntilIdle();
    moveTo(c.open ? Point{756, 900} : onNotch);
    for (auto d : c.deltas) input.scroll(d.x, d.y, true, c.natural);
    loop.runUntilIdle();  // the go(to:) hop; no time passes, so hovering opens nothing
    EXPECT_EQ(vm().isOpen.get(), c.openAfter);
    EXPECT_EQ(vm().page.get(), c.pageAfter);
}

INSTANTIATE_TEST_SUITE_P(
    Gestures, SwipeTest,
    ::testing::Values(
        // Natural scrolling: the deltas follow the fingers.
        SwipeCase{"leftTurnsOnePage",
                  true,
                  NotchPage::media,
                  {{-20, 0}, {-30, 0}, {-60, 0}, {-90, 0}},
                  true,
                  true,
                  NotchPage::clock},
        SwipeCase{"rightGoesBack", true, NotchPage::clock, {{50, 0}}, true, true, NotchPage::media},
        SwipeCase{"exactlyFortyDoesNotFire", true, NotchPage::media, {{-40, 0}}, true, true, NotchPage::media},
        SwipeCase{"traditionalFingersLeft", true, NotchPage::media, {{50, 0}}, false, true, NotchPage::clock},
        SwipeCase{
            "downOverTheClosedNotchShowsTheMirror", false, NotchPage::media, {{0, 30}}, true, true, NotchPage::mirror},
        SwipeCase{"exactlyTwentyEightDoesNotFire", false, NotchPage::media, {{0, 28}}, true, false, NotchPage::media},
        SwipeCase{
            "upFromTheMirrorGoesToTheFirstPage", true, NotchPage::mirror, {{0, -30}}, true, true, NotchPage::media},
        SwipeCase{"upElsewhereCloses", true, NotchPage::clock, {{0, -30}}, true, false, NotchPage::clock},
        SwipeCase{"verticalFirstStaysVertical",
                  true,
                  NotchPage::clock,
                  {{1, -7}, {-80, -2}, {-80, 0}},
                  true,
                  true,
                  NotchPage::clock}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ControllerTest, AWheelWithoutPhasesAndMomentumNeverTurnPages) {
    start();
    notch->open();
    moveTo({756, 900});
    platform::ScrollEvent e;
    e.scrollingDeltaX = -100;
    notch->handleScroll(e);
    e.phase = platform::ScrollPhase::changed;
    e.momentumPhase = platform::ScrollPhase::changed;
    notch->handleScroll(e);
    loop.runUntilIdle();
    EXPECT_EQ(vm().page.get(), NotchPage::media);
}

TEST_F(ControllerTest, VerticalSwipesOverAScrollingPageAreLeftToThePage) {
    settings().addOns = std::set<AddOn>{AddOn::tray};
    start();
    notch->open();
    vm().page = NotchPage::tray;
    Rect open = notch->notchRect(vm().size());
    // Below the header band (32 + 30 points under the top).
    moveTo({756, 982 - 32 - 31});
    input.scroll(0, -40, true, true);
    loop.runUntilIdle();
    EXPECT_TRUE(vm().isOpen.get());
    EXPECT_TRUE(notch->swipe().fired);  // the gesture is used up
    input.scroll(-60, 0, true, true);   // the same gesture: nothing more
    loop.runUntilIdle();
    EXPECT_EQ(vm().page.get(), NotchPage::tray);
    (void)open;
}

TEST_F(ControllerTest, ASwipeOverTheClosedNotchPutsTheActivityAside) {
    start();
    vm().clock.startTimer(300, loop.now());
    loop.runUntilIdle();
    ASSERT_EQ(vm().presentation(), NotchPresentation::timer);
    moveTo(onNotch);
    input.scroll(-50, 0, true, true);
    loop.runUntilIdle();
    EXPECT_TRUE(vm().dismissedActivities().contains(NotchPresentation::timer));
}

TEST_F(ControllerTest, WithoutACameraASwipeDownDoesNothing) {
    MacCamera::setAvailableForTesting(false);
    start();
    moveTo(onNotch);
    input.scroll(0, 40, true, true);
    loop.runUntilIdle();
    EXPECT_FALSE(vm().isOpen.get());
}

// MARK: Lock screen

TEST_F(ControllerTest, LockingClosesTheNotchAndDropsHiddenPages) {
    settings().addOns = std::set<AddOn>{AddOn::tray};
    start();
    notch->open();
    vm().page = NotchPage::tray;
    session.lock();
    loop.runUntilIdle();
    EXPECT_FALSE(vm().isOpen.get());
    EXPECT_TRUE(vm().isLocked.get());
    EXPECT_EQ(vm().page.get(), NotchPage::media);
    // Linux has no lock-screen layer: no panel, no cover.
    EXPECT_EQ(notch->lockPanel(), nullptr);
    EXPECT_EQ(notch->lockArt().screen(), std::nullopt);
    session.unlock();
    loop.runUntilIdle();
    EXPECT_FALSE(vm().isLocked.get());
    EXPECT_EQ(notch->lockArt().screen(), std::nullopt);
}

TEST_F(ControllerTest, TheLockedNotchRestsWithoutALockPanel) {
    start();
    moveTo(onNotch);
    wait(1);
    ASSERT_TRUE(vm().isOpen.get());
    session.lock();
    loop.runUntilIdle();
    moveTo(away);
    wait(0.2);
    EXPECT_FALSE(vm().isOpen.get());
    EXPECT_FALSE(notch->isTicking());
    auto before = loop.counters();
    wait(10);
    EXPECT_FALSE(notch->isTicking());
    EXPECT_LT(loop.counters().timerFires - before.timerFires, 20u);
}

TEST_F(ControllerTest, WithALayerTheCoverAndTheLockPanelFollowTheSetting) {
    std::vector<MemoryLockScreenLayer*> layers;
    LockScreenLayer::setMaker([&] {
        auto layer = std::make_unique<MemoryLockScreenLayer>();
        layers.push_back(layer.get());
        return layer;
    });
    for (bool show : {false, true}) {
        SCOPED_TRACE(show);
        settings().addOns = std::set<AddOn>{AddOn::lockArt};
        settings().showOnLockScreen = show;
        start();
        session.lock();
        loop.runUntilIdle();
        ASSERT_EQ(layers.size(), 1u);
        EXPECT_EQ(notch->lockArt().screen(), screens.list.front().frame);
        ASSERT_EQ(notch->lockPanel() != nullptr, show);
        if (show) {
            EXPECT_EQ(notch->lockPanel()->frame(), panel().frame());
            EXPECT_EQ(layers.front()->shown.size(), 1u);
            // A second lock message changes nothing.
            session.lock();
            loop.runUntilIdle();
            EXPECT_EQ(windows.panels().size(), 2u);
        }
        session.unlock();
        loop.runUntilIdle();
        EXPECT_EQ(notch->lockPanel(), nullptr);
        EXPECT_EQ(windows.panels().size(), 1u);
        EXPECT_EQ(notch->lockArt().screen(), std::nullopt);
        notch.reset();
        layers.clear();
    }
}

TEST_F(ControllerTest, LockAndUnlockAreLogged) {
    start();
    session.lock();
    loop.runUntilIdle();
    session.unlock();
    loop.runUntilIdle();
    auto text = platform::readFile(lockLog().file).value_or("");
    EXPECT_NE(text.find("Screen locked; lock-screen layer unavailable"), std::string::npos);
    EXPECT_NE(text.find("Screen unlocked; removing Lock Screen notch"), std::string::npos);
}

// MARK: The search key

TEST_F(ControllerTest, TheSearchKeyPlacesTheWindowUnderTheNotch) {
    settings().spotlightFromNotch = true;
    start();
    notch->open();
    moveTo({200, 200});
    notch->mediaKeys().onSpotlightKey();
    EXPECT_FALSE(vm().isOpen.get());
    ASSERT_EQ(spotlight.placements.size(), 1u);
    EXPECT_EQ(spotlight.placements[0], (MemorySpotlightWindow::Placement{756, 0 + 0 + 32 + 1}));

    // Already showing: the press closes it, nothing is placed.
    spotlight.shownFrame = Rect(500, 600, 600, 60);
    notch->spotlightKeyPressed();
    EXPECT_EQ(spotlight.placements.size(), 1u);

    // On another screen: nothing either.
    spotlight.shownFrame.reset();
    moveTo({-100, 200});
    notch->spotlightKeyPressed();
    EXPECT_EQ(spotlight.placements.size(), 1u);
}

TEST_F(ControllerTest, WithTheSettingOffEachPressAsksTheWindowBack) {
    start();
    notch->spotlightKeyPressed();
    notch->spotlightKeyPressed();
    EXPECT_EQ(spotlight.restores, 2);
    EXPECT_TRUE(spotlight.placements.empty());
}

// MARK: Greeting, welcome back, activity

TEST_F(ControllerTest, TheGreetingWithNothingPlaying) {
    start();
    notch->greet();
    EXPECT_EQ(
        testing::look(*vm().alert.get()),
        (testing::AlertLook{"hand.wave.fill", "Pelko lives up here", "Point at it any time", {}, false, true, 7.0}));
    EXPECT_FALSE(vm().isOpen.get());
}

TEST_F(ControllerTest, TheGreetingWithMusicOpensAndClosesUnlessThePointerIsOnIt) {
    for (bool pointerOnIt : {false, true}) {
        SCOPED_TRACE(pointerOnIt);
        start();
        vm().nowPlaying.appBundleID = std::string("org.example.player");
        vm().nowPlaying.title = "Song";
        vm().page = NotchPage::clock;
        notch->greet();
        EXPECT_TRUE(vm().isOpen.get());
        EXPECT_EQ(vm().page.get(), NotchPage::media);
        if (pointerOnIt) moveTo({756, 950});
        vm().holdsOpen = true;  // the hover loop must not close it before the greeting does
        loop.advance(6);
        EXPECT_EQ(vm().isOpen.get(), pointerOnIt);
        if (!pointerOnIt)
            EXPECT_EQ(vm().alert.get()->title, "That's Pelko");
        else
            EXPECT_FALSE(vm().alert.get());
        notch.reset();
        input.moveTo(away);
    }
}

TEST_F(ControllerTest, WelcomeBackTellsWhereTheUserWas) {
    start();
    WhereWasI::Story story;
    story.left = kNoon - 3600;
    story.back = kNoon;
    story.spot = WhereWasI::Spot{"org.example.Editor", "Editor", std::string("notes.txt"), std::nullopt};
    story.happened.resize(2);
    notch->welcomeBack(story);
    EXPECT_EQ(
        testing::look(*vm().alert.get()),
        (testing::AlertLook{
            "arrow.uturn.backward", "notes.txt", "1 hour away · 2 new", {"Continue*", "More"}, false, true, 15.0}));
    platform::RecordingWorkspace workspace;
    workspace.installed = {"org.example.Editor"};
    platform::Workspace::setShared(&workspace);
    auto run = vm().alert.get()->actions[0].run;
    run();
    platform::Workspace::setShared(nullptr);
    EXPECT_EQ(workspace.launched, std::vector<std::string>{"org.example.Editor"});
    EXPECT_FALSE(vm().alert.get());

    story.spot.reset();
    story.happened.clear();
    notch->welcomeBack(story);
    EXPECT_EQ(testing::look(*vm().alert.get()),
              (testing::AlertLook{
                  "arrow.uturn.backward", "Welcome back", "You were here 1 hour ago", {"More"}, false, true, 15.0}));
    run = vm().alert.get()->actions[0].run;
    run();
    loop.runUntilIdle();
    EXPECT_TRUE(vm().isOpen.get());
    EXPECT_EQ(vm().page.get(), NotchPage::whereWasI);
}

TEST_F(ControllerTest, AReturnWhileAnAlertShowsIsNotAnnounced) {
    start();
    WhereWasI::Story story;
    story.left = kNoon - 600;
    story.back = kNoon;
    registry->whereWasI.onReturn(story);
    vm().show(someAlert());
    loop.advance(1.3);
    EXPECT_EQ(vm().alert.get()->title, "Hello");
    vm().dismissAlert();
    registry->whereWasI.onReturn(story);
    loop.advance(1.3);
    EXPECT_EQ(vm().alert.get()->title, "Welcome back");
}

TEST_F(ControllerTest, TheActivityCountsAnAlertAsBusyButNotTheStopwatch) {
    start();
    vm().clock.startOrStopStopwatch(loop.now());
    EXPECT_EQ(notch->activity(), (Updater::Activity{false, false, false, false}));
    vm().show(someAlert());
    notch->open();
    EXPECT_EQ(notch->activity(), (Updater::Activity{false, true, true, false}));
}

TEST_F(ControllerTest, CallbacksAnswerSafelyOnceTheControllerIsGone) {
    start();
    EXPECT_FALSE(registry->moments.isLocked());
    notch.reset();
    EXPECT_TRUE(registry->moments.isLocked());
    EXPECT_FALSE(registry->headphones.isPlaying());
    registry->whereWasI.onReturn(WhereWasI::Story{});
    loop.advance(2);  // nothing to announce to
}

TEST_F(ControllerTest, TheViewModelsShowPageOpensFirst) {
    start();
    vm().showPage(NotchPage::clock);
    EXPECT_TRUE(vm().isOpen.get());
    EXPECT_EQ(vm().page.get(), NotchPage::clock);
    vm().requestClose();
    EXPECT_FALSE(vm().isOpen.get());
}

// MARK: Frames

// A level that changes by itself, as the visualiser's does, and the bar that shows it.
struct Level : ObservableObject {
    Published<double> value{this, 0.0};
};

class FrameTest : public ControllerTest {
protected:
    FrameTest() {
        NotchHostingView::setRootView([this](NotchViewModel& vm) {
            // Holding the notch open moves a mark, with a spring.
            const bool held = vm.holdsOpen.get();
            return ui::ZStack({ui::Observing(level,
                                             [this] {
                                                 const double v = level.value.get();
                                                 return ui::Capsule()
                                                     .fill(ui::Color::white)
                                                     .frame(3, 3 + 13 * v)
                                                     .animation(ui::Animation::linear(0.05), v);
                                             }),
                               ui::Rectangle()
                                   .fill(ui::Color::white)
                                   .frame(2, 2)
                                   .offset(held ? 20 : 0, 0)
                                   .animation(ui::Animation::spring(0.35), held)});
        });
    }
    ~FrameTest() override { NotchHostingView::setRootView(nullptr); }

    // Runs the loop for a while in steps of 0.1 ms, painting whenever the panel asks, as the
    // display server does on its next turn: the times of the paints.
    std::vector<double> run(double seconds) {
        std::vector<double> paints;
        cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 760, 340);
        for (double t = 0; t < seconds; t += 0.0001) {
            loop.advance(0.0001);
            if (!panel().needsDisplay()) continue;
            cairo_t* cr = cairo_create(s);
            panel().paintInto(cr);
            cairo_destroy(cr);
            paints.push_back(loop.uptime());
        }
        cairo_surface_destroy(s);
        return paints;
    }
    // A new level every `gap` seconds (a sound block), the times it changed.
    void changeEvery(double gap) {
        changes_ = loop.repeating(gap, [this] {
            level.value = level.value.get() > 0.5 ? 0.2 : 0.9;
            changed.push_back(loop.uptime());
        });
    }
    void stopChanging() { changes_.cancel(); }

    Level level;
    std::vector<double> changed;

private:
    platform::Cancellable changes_;
};

// Levels that change once a sound block (1024 samples at 48 kHz, a little longer than a
// frame) draw their frames: after a few blocks every frame comes with a change, in its
// wake-up, and no frame of the running animation comes between them. For a while after a
// change of the view model that set something moving, the frames keep their rate; one that
// set nothing moving leaves them with the changes.
TEST_F(FrameTest, FramesComeWithChangesThatComeSteadily) {
    start();
    const double block = 1024 / 48000.0;
    changeEvery(block);
    auto atFrameRate = [](const std::vector<double>& paints) {
        for (size_t i = 1; i < paints.size(); ++i)
            if (paints[i] - paints[i - 1] > NotchHostingView::frameInterval + 0.0002) return false;
        return paints.size() > 2;
    };
    run(0.05);  // the first frames, and the first change
    auto withChanges = [&](double seconds) {
        const size_t before = changed.size();
        const auto paints = run(seconds);
        const std::vector<double> changes(changed.begin() + long(before), changed.end());
        if (changes.size() < 20 || paints.size() != changes.size()) return false;
        for (size_t i = 0; i < paints.size(); ++i)
            if (std::abs(paints[i] - changes[i]) > 0.0002) return false;
        return true;
    };
    run(0.2);  // the frames fall in with the changes
    EXPECT_TRUE(withChanges(1));

    vm().holdsOpen = true;
    EXPECT_TRUE(atFrameRate(run(NotchHostingView::fullRateAfterUpdate - 0.1)));
    run(0.2);
    EXPECT_TRUE(withChanges(0.5));

    vm().objectWillChange.send();
    run(0.05);  // its own frame
    EXPECT_TRUE(withChanges(0.5));

    // When the changes stop, the animation's last frames come at most half a frame late.
    stopChanging();
    const double last = changed.back();
    const auto after = run(0.2);
    ASSERT_FALSE(after.empty());
    EXPECT_LE(after.front() - last, NotchHostingView::frameInterval + NotchHostingView::maxFrameDelay + 0.0002);
    for (size_t i = 1; i < after.size(); ++i)
        EXPECT_NEAR(after[i] - after[i - 1], NotchHostingView::frameInterval, 0.0002);
}

// Sound blocks arrive unevenly when the machine is busy: each change still draws its frame in its
// own wake-up, with no frame of the animation between, and changes faster than the frame rate
// never draw more than it allows.
TEST_F(FrameTest, UnevenChangesStillDrawTheirOwnFramesAndFastOnesKeepTheRate) {
    start();
    run(NotchHostingView::fullRateAfterUpdate);
    bool shortGap = false;
    platform::Cancellable uneven;
    std::function<void()> next = [&] {
        level.value = level.value.get() > 0.5 ? 0.2 : 0.9;
        changed.push_back(loop.uptime());
        shortGap = !shortGap;
        uneven = loop.schedule(shortGap ? 0.018 : 0.0247, next);
    };
    next();
    run(0.3);
    const size_t before = changed.size();
    const auto paints = run(1);
    const std::vector<double> changes(changed.begin() + long(before), changed.end());
    ASSERT_GE(changes.size(), 40u);
    EXPECT_EQ(paints.size(), changes.size());
    size_t withTheirChange = 0;
    for (size_t i = 0; i < std::min(paints.size(), changes.size()); ++i)
        if (std::abs(paints[i] - changes[i]) <= 0.0002) ++withTheirChange;
    EXPECT_EQ(withTheirChange, changes.size());
    uneven.cancel();

    changeEvery(0.005);
    run(0.2);
    const auto fast = run(1);
    EXPECT_LE(fast.size(), 62u);
    EXPECT_GE(fast.size(), 58u);
}

// Changes that come less often than that, or without a rhythm, leave the animation's frames at
// the frame rate.
TEST_F(FrameTest, AnAnimationWithoutSteadyChangesDrawsAtTheFrameRate) {
    start();
    run(0.2);
    changeEvery(0.03);
    run(0.2);
    const auto paints = run(0.5);
    ASSERT_GE(paints.size(), 20u);
    for (size_t i = 1; i < paints.size(); ++i)
        EXPECT_LE(paints[i] - paints[i - 1], NotchHostingView::frameInterval + 0.0002) << "frame " << i;
}

// MARK: Memory

// What drawing the notch made the kit keep (laid-out texts, glyph pictures, a shadow layer, the
// cover's bitmaps) stays while the notch opens and closes, and goes once it has been closed for
// a while.
TEST_F(ControllerTest, TheDrawingsCachesGoOnceTheNotchHasBeenClosedAWhile) {
    // A root view that draws one of each: a text, a symbol, a shape's shadow and the cover.
    NotchHostingView::setRootView([](NotchViewModel& model) {
        const ui::Shape outline = ui::RoundedRectangle(12);
        return ui::HStack({ui::Text(model.nowPlaying.title.get()), ui::SystemImage("music.note"),
                           ui::Image(ui::PictureBitmaps::tile(model.nowPlaying.artwork.get(), 40, 2))})
            .padding(8)
            .background(ui::Color::black)
            .clipShape(outline)
            .shadow(ui::Color::black.opacity(0.5), 10, 0, 4, outline);
    });
    ui::ViewHost::releaseSharedCaches();
    start();
    vm().nowPlaying.appBundleID = std::string("org.example.player");
    vm().nowPlaying.title = std::string("Golden Hour");
    vm().nowPlaying.artwork = std::make_shared<const platform::Picture>(
        platform::Picture{64, 64, std::vector<uint32_t>(64 * 64, 0xff3366cc)});
    vm().nowPlaying.isPlaying = true;
    auto paint = [&] {
        loop.runUntilIdle();
        cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1600, 600);
        cairo_t* cr = cairo_create(surface);
        panel().paintInto(cr);
        cairo_destroy(cr);
        cairo_surface_destroy(surface);
    };
    // Texts, glyphs, layers, bitmaps: whether each holds anything.
    auto held = [] {
        return std::vector<bool>{ui::TextEngine::shared().cachedTexts() > 0, ui::symbolCacheBytes() > 0,
                                 ui::cachedLayerBytes() > 0, ui::PictureBitmaps::count() > 0};
    };
    const std::vector<bool> all{true, true, true, true}, none{false, false, false, false};
    paint();
    notch->open();
    for (int frame = 0; frame < 30; ++frame) {
        wait(1.0 / 60);
        paint();
    }
    EXPECT_EQ(held(), all);
    notch->close();
    wait(NotchHostingView::releaseAfter / 2);
    notch->open();  // again within the while: the count starts over
    notch->close();
    wait(NotchHostingView::releaseAfter - 1);
    EXPECT_EQ(held(), all);
    wait(2);
    EXPECT_EQ(held(), none);

    // Another window's drawing (the guide's) filled them: they go as long after it went, and
    // not while the notch is open, whose closing starts the count.
    paint();
    EXPECT_EQ(held(), all);
    notch->hostingView().releaseCachesLater();
    wait(NotchHostingView::releaseAfter - 1);
    EXPECT_EQ(held(), all);
    wait(2);
    EXPECT_EQ(held(), none);
    notch->open();
    wait(0.5);
    moveTo({panel().frame().midX(), panel().frame().maxY() - 20});  // it stays open so
    paint();
    notch->hostingView().releaseCachesLater();
    wait(NotchHostingView::releaseAfter + 1);
    ASSERT_TRUE(vm().isOpen.get());
    EXPECT_EQ(held(), all);
    notch.reset();
    NotchHostingView::setRootView(nullptr);
}

}  // namespace
}  // namespace pelko
