/*
 * Drives one notch view model through its pages, paired activities, swipes and timer tape, and a
 * separate call monitor through a call's start and end. Small helpers build the input (a demo
 * clock, a run of swipe moves) and look things up in a laid-out view tree. The cases that take the
 * view model change it and its settings in place, and put back such things as the add-on set, the
 * page order and the timer, which later cases start from. Between a change and its check, a wait
 * often turns the run loop so that work queued there can finish.
 */
#include "selftest/notch_cases.h"

#include <cairo.h>

#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "addons/add_ons.h"
#include "app/notch_hosting_view.h"
#include "app/notch_root_view.h"
#include "app/notch_view_model.h"
#include "clock/tape_model.h"
#include "clock/time_tape.h"
#include "core/settings.h"
#include "core/swipe_tracker.h"
#include "notch/call_monitor.h"
#include "platform/bundle.h"
#include "platform/panel_window.h"
#include "platform/run_loop.h"
#include "settings/settings_panes.h"

namespace pelko {

namespace {

using Page = NotchPage;
using Pages = std::vector<Page>;
using Presentation = NotchPresentation;

// Replaces the clock's state with a demo one, so a case doesn't depend on what an earlier one
// left. A value gives a running timer, and nullopt takes it away again.
void demoClock(NotchViewModel& vm, std::optional<double> timer) {
    vm.clock.showDemo(timer, std::nullopt, {}, ClockState::defaultCities);
}

// The directions one gesture of (right, down) moves gives, on a fresh tracker.
std::vector<SwipeTracker::Direction> swipe(const std::vector<std::pair<double, double>>& moves) {
    // A new tracker for each gesture keeps one case's travel out of the next. Every direction
    // fired is kept, so a swipe that fires twice gives two entries and fails the comparison with a
    // single one.
    SwipeTracker tracker;
    std::vector<SwipeTracker::Direction> fired;
    for (auto [right, down] : moves)
        if (auto d = tracker.move(right, down)) fired.push_back(*d);
    return fired;
}

// The count is cast to an unsigned size, so n must not be negative.
std::vector<std::pair<double, double>> times(int n, double right, double down) {
    return std::vector<std::pair<double, double>>(size_t(n), {right, down});
}

// The tape's input view in a laid-out tree, depth first in the children's order.
const ui::RenderNode* find(const ui::RenderNode* node) {
    // Covers both an empty tree and the recursion's own calls, so callers can pass the host's root
    // unchecked.
    if (!node) return nullptr;
    if (isTapeInput(*node)) return node;
    for (const auto& child : node->children)
        if (auto hit = find(child.get())) return hit;
    return nullptr;
}

// Looks through the whole hit chain, not just its first node, and compares identities rather than
// node pointers.
bool hits(const ui::ViewHost& host, Point at, const std::string& identity) {
    for (const auto& h : host.hitChain(at))
        if (h.node->identity == identity) return true;
    return false;
}

}  // namespace

void testPagesAndTabs(const Check& check, NotchViewModel& vm, const Wait& wait) {
    auto& settings = vm.settings;
    check("no add-ons: the usual two tabs, no strip",
          vm.availablePages() == Pages{Page::media, Page::clock} && !vm.showsStrip());
    settings.addOns = std::set<AddOn>{AddOn::downloads};
    check("downloads alone adds no icon", !vm.showsStrip());
    settings.addOns = std::set<AddOn>{AddOn::notes, AddOn::awake};
    vm.page = Page::notes;
    check("an add-on adds its page",
          vm.availablePages() == Pages{Page::media, Page::clock, Page::notes} && vm.showsStrip());
    vm.isLocked = true;
    check("no add-on pages while locked", vm.availablePages() == Pages{Page::media, Page::clock} && !vm.showsStrip());
    vm.isLocked = false;
    // The current page is still notes here, so emptying the set takes away the page being shown.
    // The loop gets a turn before the fallback to media is checked.
    settings.addOns = std::set<AddOn>{};
    wait(0.1, nullptr);
    check("switching one off leaves its page", vm.page.get() == Page::media);

    settings.addOns = std::set<AddOn>{AddOn::weather, AddOn::notes};
    settings.placeFirst(Page::weather);
    demoClock(vm, std::nullopt);
    check("a page can be put first, and the notch opens on it",
          vm.availablePages() == Pages{Page::weather, Page::media, Page::clock, Page::notes} &&
              vm.pageToOpen() == Page::weather);
    vm.page = Page::notes;
    settings.opensOnFirstPage = false;
    check("or it opens where it was left", vm.pageToOpen() == Page::notes);
    // Weather is still first and the notch opens on the first page again, so only the running
    // timer can account for the clock page in the next check.
    settings.opensOnFirstPage = true;
    demoClock(vm, 60);
    check("a running timer comes first", vm.pageToOpen() == Page::clock);
    demoClock(vm, std::nullopt);
    settings.hiddenPages = std::set<Page>{Page::media, Page::clock};
    check("built-in pages can be hidden", vm.availablePages() == Pages{Page::weather, Page::notes});
    // With media and clock hidden and no add-ons left, nothing remains to show, and media is
    // expected back although it is hidden.
    settings.addOns = std::set<AddOn>{};
    check("but the notch is never empty", vm.availablePages() == Pages{Page::media});
    settings.hiddenPages = std::set<Page>{};
    // Pages missing from a saved order are added after the saved ones: notes and media are
    // followed by clock. The second order checks that no page of the default is lost, whatever its
    // place.
    const auto kept = Page::completeOrder({Page::notes, Page::media});
    const auto grown = Page::completeOrder({Page::notes});
    const auto& all = Page::defaultOrder();
    check("a saved order survives new pages being added",
          kept.size() >= 3 && Pages(kept.begin(), kept.begin() + 3) == Pages{Page::notes, Page::media, Page::clock} &&
              std::set<Page>(grown.begin(), grown.end()) == std::set<Page>(all.begin(), all.end()));
    // Tray is in the full order but not among the visible pages, so it keeps index 1. The visible
    // pages refill the other slots, 0, 2 and 3, in their new order: notes, media, clock.
    check("dragging moves a page and leaves hidden ones alone",
          LayoutEditor::moving(Page::notes, 0, {Page::media, Page::clock, Page::notes},
                               {Page::media, Page::tray, Page::clock, Page::notes}) ==
              Pages{Page::notes, Page::tray, Page::media, Page::clock});
    // The swipe case expects weather after clock, so the order that put weather first can't stay.
    settings.pageOrder = Page::defaultOrder();
}

void testPairing(const Check& check, NotchViewModel& vm) {
    auto& focus = AddOns::shared().focus;
    // Focus starts before the timer, so the expected order, timer first, can't come from which
    // began earlier. This focus timer is the shared one and outlives the view model, which is why
    // the case stops it at the end.
    focus.start(FocusTimer::Phase::work, 60);
    vm.settings.liveExtras = std::set<LiveExtra>{LiveExtra::pairs};
    demoClock(vm, 60);
    auto list = vm.activities();
    auto companions = vm.companions();
    check("two at once: timer first, then focus", list.size() >= 2 && list[0] == Presentation::timer &&
                                                      list[1] == Presentation::focus &&
                                                      vm.presentation() == Presentation::timer && !companions.empty() &&
                                                      companions.front() == Presentation::focus);
    vm.settings.liveExtras = std::set<LiveExtra>{};
    check("one at a time if that's preferred", vm.companions().empty());
    demoClock(vm, std::nullopt);
    focus.stop();
}

void testCalls(const Check& check, SelfTestReporter& reporter, platform::RunLoop& loop) {
    CallMonitor calls(loop);
    const Date t0 = loop.now();
    calls.update({"us.zoom.xos"}, t0);
    // Taken before the second update, so the check can tell that nothing showed at first. Two
    // seconds later the call is there, with t0 as its start and not t0 + 2.
    const auto first = calls.call.get();
    calls.update({"us.zoom.xos"}, t0 + 2);
    check("a call shows once it lasts, timed from its start",
          !first && calls.call.get() == CallMonitor::Call{"us.zoom.xos", t0});
    calls.update({}, loop.now());
    check("and goes when it ends", !calls.call.get());
    check("Siri listening isn't a call", CallMonitor::isBackground("com.apple.CoreSpeech") &&
                                             !CallMonitor::isBackground("com.apple.FaceTime") &&
                                             CallMonitor::owner("com.google.Chrome.helper") == "com.google.Chrome");
    check("another copy of Pelko isn't a call", CallMonitor::isBackground(platform::Bundle::identifier()));
    // The number depends on the machine, so it is only printed. The line doesn't begin with "FAIL
    // " and can't count as a failure.
    reporter.reportLine("apps using the microphone now: " + std::to_string(CallMonitor::recordingApps().size()));
}

void testSwipes(const Check& check, NotchViewModel& vm, const Wait& wait) {
    using D = SwipeTracker::Direction;
    using Ds = std::vector<D>;
    check("a swipe fires once, in the right direction",
          swipe(times(30, -5, 1)) == Ds{D::left} && swipe(times(30, 5, -1)) == Ds{D::right} &&
              swipe(times(30, 1, 5)) == Ds{D::down} && swipe(times(30, -1, -5)) == Ds{D::up});
    // Two moves add up to 24 left and 3 down, which must stay below what fires a swipe.
    check("a small nudge does nothing", swipe({{-12, 2}, {-12, 1}}).empty());
    // The gesture opens with 8 straight down, then travels 150 left against 90 more down. Sideways
    // wins on the total, yet the single result must be down, so the start of the gesture has to
    // decide its axis.
    auto drifting = times(30, -5, 3);
    drifting.insert(drifting.begin(), {0, 8});
    check("scrolling that drifts sideways doesn't turn the page", swipe(drifting) == Ds{D::down});

    vm.settings.addOns = std::set<AddOn>{AddOn::notes, AddOn::weather};
    vm.page = Page::media;
    Pages seen;
    // Three turns reach notes, the last of the four pages. The other three must leave it there
    // instead of wrapping round to media.
    for (int i = 0; i < 6; ++i) {
        vm.turnPage(1);
        wait(0.1, nullptr);
        seen.push_back(vm.page.get());
    }
    check("swiping on goes through every page and stops at the last",
          seen == Pages{Page::clock, Page::weather, Page::notes, Page::notes, Page::notes, Page::notes});
    for (int i = 0; i < 6; ++i) {
        vm.turnPage(-1);
        wait(0.1, nullptr);
    }
    check("swiping back ends at the first", vm.page.get() == Page::media && !vm.movesForward.get());
    vm.page = Page::mirror;
    vm.turnPage(1);
    wait(0.1, nullptr);
    check("sideways does nothing in the mirror", vm.page.get() == Page::mirror);
    vm.page = Page::media;
    vm.settings.addOns = std::set<AddOn>{};
}

void testTape(const Check& check, SelfTestReporter& reporter, NotchViewModel& vm, const Wait& wait,
              platform::RunLoop& loop) {
    {
        TapeModel tape(loop);
        tape.hapticsOn = [] { return false; };
        std::vector<int> changes;
        tape.onChange = [&](int m) { changes.push_back(m); };
        // The jump itself must not be reported, as the expected changes start at 11. Nine pushes
        // of -3 make 27 to the left for three minutes, or about 9 per minute.
        tape.jump(10);
        for (int i = 0; i < 9; ++i) tape.push(-3);
        check("pushing the tape left adds time, minute by minute",
              tape.minutes == 13 && changes == std::vector<int>{11, 12, 13});
        // A push of 4 the other way is under half a minute's travel, so settling has to bring the
        // position back to exactly 13.
        tape.push(4);
        tape.settle(0);
        wait(0.1, nullptr);
        check("the tape rests on a whole minute", tape.position.get() == 13.0);
        tape.push(5000);
        // Read before the next push, which runs to the other end. 1440 is 24 hours of 60 minutes.
        const int low = tape.minutes;
        tape.push(-500000);
        check("the tape stops at a minute and at a day", low == 1 && tape.minutes == 1440);
    }

    // A real notch, laid out but never shown: the display's panel when there is one.
    constexpr double width = 760, height = 340;
    auto panel = platform::WindowSystem::shared().makePanel(Rect{0, 0, width, height});
    const bool onX11 = panel->windowNumber() != 0;
    reporter.reportLine(onX11 ? "notch panel: an X11 window of the display" : "notch panel: in memory (no display)");
    vm.settings.addOns = std::set<AddOn>{};
    vm.page = Page::clock;
    vm.clock.tab = ClockState::Tab::timer;
    demoClock(vm, std::nullopt);
    // Holds the notch open so that the clock page, and the tape on it, is in the tree that gets
    // laid out.
    vm.forcedPresentation = Presentation::open;
    // The root view is shared by all hosting views. One already set is left alone, and one set
    // here is removed at the end, after the hosting view's block has closed, because it holds a
    // reference to this loop.
    const bool hadRoot = NotchHostingView::hasRootView();
    if (!hadRoot)
        NotchHostingView::setRootView(
            [&loop](NotchViewModel& model) { return NotchRootView::body(model, loop.now()); });
    {
        NotchHostingView hosting(*panel, vm, loop);
        // The panel's own painter, into a picture of its size: it lays the view out.
        auto layOut = [&] {
            // The surface is sized in pixels while drawing stays in points: at a scale of 2 it is
            // 1520 by 680 for the same 760 by 340 view.
            const double scale = panel->backingScale();
            cairo_surface_t* surface =
                cairo_image_surface_create(CAIRO_FORMAT_ARGB32, int(width * scale), int(height * scale));
            cairo_surface_set_device_scale(surface, scale, scale);
            cairo_t* cr = cairo_create(surface);
            hosting.draw(cr, {width, height}, scale);
            cairo_destroy(cr);
            cairo_surface_destroy(surface);
        };
        layOut();
        // Gives the loop 0.8 seconds between the two layouts, so the frames read below come from
        // the later one.
        wait(0.8, nullptr);
        layOut();
        auto& host = hosting.host();
        const ui::RenderNode* tape = find(host.renderTree());
        // The identity is copied, so the later steps don't need the node pointer to stay valid.
        const std::string id = tape ? tape->identity : "";
        std::optional<Rect> bounds = tape ? host.frameInHost(id) : std::nullopt;
        // Without a tape this is only a placeholder: the checks that need one test bounds first,
        // and no mouse events are sent.
        const Point p = bounds ? Point{bounds->midX(), bounds->midY()} : Point{};
        check("the notch can tell the tape from the rest of the page",
              bounds && hits(host, p, id) && !hits(host, {p.x, p.y + 45}, id));
        const int m0 = vm.clock.chosenMinutes.get();

        // Window-relative events, straight to the hosting view.
        auto mouse = [&](platform::MouseEventKind kind, Point at) {
            platform::MouseEvent e;
            e.kind = kind;
            e.location = at;
            // The global point counts y from the opposite edge. The panel's origin is 0, 0, so no
            // further offset is needed.
            e.global = {at.x, height - at.y};
            e.pressedButtons = kind == platform::MouseEventKind::up ? 0 : platform::MouseButtons::left;
            hosting.mouse(e);
        };
        platform::ScrollEvent scroll;
        scroll.scrollingDeltaX = -36;
        scroll.scrollingDeltaY = 0;
        scroll.hasPreciseScrollingDeltas = true;
        // Unlike the mouse events, the scroll takes y from the opposite edge: a tape at y 200 is
        // given as 140. The delta of -36 is the distance that adds four minutes when dragged
        // below, so an unchanged timer isn't just a scroll too short to count.
        scroll.location = {p.x, height - p.y};
        hosting.scroll(scroll);
        check("scrolling over the tape leaves the timer alone", vm.clock.chosenMinutes.get() == m0);
        if (bounds) {
            // Pressed and released 60 points off the middle, so a tape that jumped to the clicked
            // spot would change the minutes.
            mouse(platform::MouseEventKind::down, {p.x + 60, p.y});
            mouse(platform::MouseEventKind::up, {p.x + 60, p.y});
        }
        wait(0.1, nullptr);
        check("nor does a click", vm.clock.chosenMinutes.get() == m0);
        if (bounds) {
            mouse(platform::MouseEventKind::down, p);
            // Nine steps of 4 points make 36 to the left, which at 9 points a minute is the four
            // minutes checked below. The release is at the last step's place and adds no travel.
            for (int i = 1; i <= 9; ++i) mouse(platform::MouseEventKind::moved, {p.x - 4 * i, p.y});
            mouse(platform::MouseEventKind::up, {p.x - 36, p.y});
        }
        wait(0.1, nullptr);
        check("dragging it does", bounds && vm.clock.chosenMinutes.get() == m0 + 4);
    }
    if (!hadRoot) NotchHostingView::setRootView(nullptr);
    vm.forcedPresentation = std::nullopt;
    vm.page = Page::media;
}

}  // namespace pelko
