/*
 * Checks how a screen's measurements become a camera layout, and what the notch then shows for
 * that layout. Made-up screens go through CameraLayout::measure, and the results are applied to
 * one view model that the activity and companion cases share, so each case has to leave its demo
 * timer and call ended for the next. Calls come from the shared add-ons and the choices from the
 * shared settings, which outlive the view model. The last companion case draws the view offscreen
 * and compares pixels with the frames used for clicks.
 */
#include "selftest/camera_cases.h"

#include <algorithm>
#include <cmath>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "addons/add_ons.h"
#include "addons/tab_strip.h"
#include "app/notch_root_view.h"
#include "app/notch_view_model.h"
#include "core/settings.h"
#include "notch/call_monitor.h"
#include "platform/run_loop.h"
#include "platform/ui/offscreen_host.h"

namespace pelko {

namespace {

using Presentation = NotchPresentation;

// Scaled layouts are products of fractions, so they are compared with a tiny tolerance instead of
// exactly.
bool near(double a, double b) {
    return std::abs(a - b) < 1e-9;
}

// Passing no timer ends the demo timer, which is how the cases below clear it.
void demoClock(NotchViewModel& vm, std::optional<double> timer) {
    vm.clock.showDemo(timer, std::nullopt, {}, ClockState::defaultCities);
}

// The demo call lives in the shared add-ons, not in the view model, so it goes on until callEnds
// is called.
void callStarts(platform::RunLoop& loop) {
    AddOns::shared().calls.showDemo(CallMonitor::Call{"com.apple.FaceTime", loop.now()});
}
void callEnds() {
    AddOns::shared().calls.showDemo(std::nullopt);
}

void testLayouts(const Check& check) {
    const std::vector<std::pair<double, double>> screens{{1470, 179}, {1512, 185}, {1710, 209},
                                                         {1147, 140}, {1728, 185}, {2056, 220}};
    for (auto [width, slot] : screens) {
        auto l = measuredLayout(width, slot, 32, 33);
        check("a notch is a notch at " + std::to_string(long(width)) + " wide",
              l.area == CameraArea::notch && near(l.size.width, slot) && l.size.height == 33 && l.topInset == 0);
    }
    check("a camera pill is an island of the same size",
          measuredLayout(1736, 59, 32, 33) == CameraLayout{CameraArea::island, {58, 33}, 868, 6.5, 1, 0});
    // The same pill on the same panel at a scaling that shows 1512 points across.
    const double scaled = 59.0 * 1512 / 1736, unit = scaled / 59;
    // One point here is 1512/1736, about 0.871 of the earlier one, so the pill shrinks to about
    // 50.5 by 28.7 points. The safe inset and menu height passed in stay at 32 and 33, which shows
    // that the island's size follows the width of the slot and not the menu bar.
    auto other = measuredLayout(1512, scaled, 32, 33);
    check("at another scaling too", other.area == CameraArea::island && near(other.size.width, 58 * unit) &&
                                        near(other.size.height, 33 * unit) && near(other.topInset, 6.5 * unit) &&
                                        near(other.midX, 756));
    check("no camera in the screen: nothing to clear",
          measuredLayout(1408, std::nullopt, 0, 25) == CameraLayout{CameraArea::none, {0, 34}, 704, 30, 1, 25});
}

void testWithoutNotch(const Check& check, const Wait& wait, platform::RunLoop& loop, NotchViewModel& vm) {
    auto& settings = vm.settings;
    const CameraLayout bare = measuredLayout(1408, std::nullopt, 0, 25);
    const CameraLayout island = measuredLayout(1736, 59, 32, 33);
    // No layout has been applied yet, so this case relies on a new view model starting out as a
    // screen with a notch.
    demoClock(vm, 60);
    check("with a notch a timer shows", vm.presentation() == Presentation::timer);
    vm.apply(bare);
    settings.activitiesWithoutNotch = false;
    check("without one it stays hidden", vm.presentation() == Presentation::closed);
    // Hiding an activity affects only the closed notch: the page to open still follows the running
    // timer.
    check("but opens on the timer", vm.pageToOpen() == NotchPage::clock);
    settings.activitiesWithoutNotch = true;
    check("unless asked to stay in view", vm.presentation() == Presentation::timer);
    vm.dismissActivity();
    check("swiping an activity away hides it", vm.presentation() == Presentation::closed);
    // The dismissal must last only as long as the activity it was made for. The timer is ended and
    // the loop given a moment before another starts, so that the second counts as a new activity.
    demoClock(vm, std::nullopt);
    wait(0.1, nullptr);
    demoClock(vm, 60);
    check("and the next one shows again", vm.presentation() == Presentation::timer);
    demoClock(vm, std::nullopt);
    settings.liveExtras = std::set<LiveExtra>{LiveExtra::call};
    callStarts(loop);
    settings.deferToMacOS = true;
    vm.apply(island);
    // The answer is kept before the setting changes, because the check compares the same call on
    // the same island with deferring on and then off.
    const auto deferred = vm.presentation();
    settings.deferToMacOS = false;
    check("calls are left to macOS's own island",
          deferred == Presentation::closed && vm.presentation() == Presentation::call);
    callEnds();
}

// Whether the picture is dark at a point of notch space (x from the centre of the 760-point
// picture, y from its top).
bool isDark(const ui::Bitmap& picture, double x, double y) {
    // The picture may have more pixels than points: at 1520 pixels wide the scale is 2, and the
    // point (0, 10) is read at pixel (760, 20).
    const double scale = picture.width() / 760.0;
    const int px = int((x + 380) * scale), py = int(y * scale);
    // A point outside the picture counts as light, so it can't pass for part of a circle.
    if (px < 0 || py < 0 || px >= picture.width() || py >= picture.height()) return false;
    const uint32_t argb = picture.pixel(px, py);
    const double r = ((argb >> 16) & 0xff) / 255.0, g = ((argb >> 8) & 0xff) / 255.0, b = (argb & 0xff) / 255.0;
    // The brightest channel decides, so a strongly coloured pixel is not dark even when its other
    // channels are near zero.
    return std::max({r, g, b}) < 0.3;
}

void testCompanions(const Check& check, const Wait& wait, platform::RunLoop& loop, NotchViewModel& vm) {
    auto& settings = vm.settings;
    // vm.lead writes this setting, as a check below confirms, so the user's choice is kept here
    // and put back at the end.
    const auto savedLead = settings.leadActivity.get();
    settings.leadActivity = std::nullopt;
    settings.liveExtras = std::set<LiveExtra>{LiveExtra::pairs, LiveExtra::call, LiveExtra::agent};
    // The case before left the island layout applied; the frames below are judged beside a notch.
    vm.apply(CameraLayout{CameraArea::notch, {185, 32}, 0, 0, 1, 0});
    demoClock(vm, 60);
    callStarts(loop);
    // With no companions this is empty and equals no presentation, so a check fails instead of
    // reading the front of an empty list.
    auto first = [&] {
        auto c = vm.companions();
        return c.empty() ? std::optional<Presentation>() : c.front();
    };
    check("the most pressing goes first until someone chooses",
          vm.presentation() == Presentation::timer && first() == Presentation::call);

    // Frames are measured from the centre of the notch, so its edges are at plus and minus w.
    // There are at most two however many companions there are: the first on the right, the second
    // on the left.
    const auto frames = vm.companionFrames();
    const double w = vm.size().width / 2;
    const size_t count = vm.companions().size();
    bool clear = frames.size() == (count > 1 ? 2 : count) && !frames.empty();
    if (clear) {
        const Rect a = frames[0].rect;
        // Allowing 4 points around the circle and 6 beside the notch, the gap must be more than 10
        // points; the left side mirrors this.
        clear = a.minX() > w && a.minX() - 4 > w + 6;
        if (frames.size() > 1) clear = clear && frames[1].rect.maxX() + 4 < -(w + 6);
    }
    check("the circles are clear of the notch, one each side", clear);
    vm.lead(Presentation::call);
    check("clicking a circle swaps it with the notch",
          vm.presentation() == Presentation::call && first() == Presentation::timer);
    vm.lead(Presentation::timer);
    check("and clicking again swaps back", vm.presentation() == Presentation::timer && first() == Presentation::call);
    vm.lead(Presentation::rain);
    check("something that isn't there can't be chosen", settings.leadActivity.get() == Presentation::timer);
    // The setting is written directly and then the call ends, so the stored choice names something
    // that is gone. The timer must come forward without the choice being cleared first.
    settings.leadActivity = Presentation::call;
    callEnds();
    check("a choice that isn't going on leaves the rest as they were", vm.presentation() == Presentation::timer);
    bool named = true;
    for (Presentation p : {Presentation::music, Presentation::timer, Presentation::focus, Presentation::stopwatch,
                           Presentation::call, Presentation::event, Presentation::agent, Presentation::download,
                           Presentation::rain, Presentation::charging, Presentation::awake})
        named = named && !p.activityTitle().empty();
    check("every activity has a name", named);

    // Forced values pin what is shown, so the picture doesn't depend on the demo timer or call
    // still running.
    vm.forcedPresentation = Presentation::timer;
    vm.forcedCompanions = {Presentation::awake, Presentation::stopwatch};
    {
        ui::OffscreenHost host(2, {}, &loop);
        // The body is built afresh for each render with the current time. The white background is
        // what lets isDark tell a circle from its surroundings.
        auto view = [&] {
            return NotchRootView::body(vm, loop.now()).frame(760, 340).background(ui::View(ui::Color::white));
        };
        host.render(view(), {760, 340});
        // The first render puts the view up and the second, a second later, takes the picture, so
        // anything still moving into place has time to settle.
        wait(1, nullptr);
        ui::Bitmap picture = host.render(view(), {760, 340});
        // Where no picture can be made the check is left out, not failed.
        if (!picture.isNull()) {
            bool drawn = !vm.companionFrames().empty();
            for (const auto& f : vm.companionFrames()) {
                const Rect r = f.rect;
                const double y = r.midY();
                // Two points inside the left and right edges must be dark and two points outside
                // them light, which ties the drawn circle to its click frame within a few points.
                drawn = drawn && isDark(picture, r.minX() + 2, y) && isDark(picture, r.maxX() - 2, y) &&
                        !isDark(picture, r.minX() - 2, y) && !isDark(picture, r.maxX() + 2, y);
            }
            check("a circle is drawn exactly where it's clicked", drawn);
        }
    }
    vm.forcedPresentation = std::nullopt;
    vm.forcedCompanions.clear();
    demoClock(vm, std::nullopt);
    callEnds();
    settings.leadActivity = savedLead;
}

void testTabReach(const Check& check) {
    const int n = int(NotchPage::defaultOrder().size());
    const double width = 8 * TabStrip::slotWidth;
    const int slots = TabStrip::slots(width);
    bool reached = slots == 8;
    for (int i = 0; i < n; ++i) {
        // The window of visible tabs must contain tab i without running past the last tab. With 12
        // tabs and 8 slots, for example, tab 11 allows only a start of 4.
        const int start = TabStrip::first(n, i, width);
        reached = reached && start <= i && i < start + slots && (n < slots || start + slots <= n) && start >= 0;
    }
    check("every tab can be reached", reached);
}

}  // namespace

CameraLayout measuredLayout(double width, std::optional<double> slot, double safe, double menu) {
    constexpr double height = 982;
    platform::ScreenInfo screen;
    screen.frame = Rect{0, 0, width, height};
    screen.visibleFrame = Rect{0, 0, width, height - menu};
    screen.topSafeInset = safe;
    if (slot) {
        // The slot is whatever the two top areas leave between them: at 1470 wide with a slot of
        // 179, each area is 645.5 wide. Without a slot neither area is set. The y axis points up,
        // so the menu bar starts at height - menu.
        const double side = (width - *slot) / 2;
        screen.auxiliaryTopLeftArea = Rect{0, height - menu, side, menu};
        screen.auxiliaryTopRightArea = Rect{width - side, height - menu, side, menu};
    }
    return CameraLayout::measure(screen);
}

void testCameraAreas(const Check& check, const Wait& wait, platform::RunLoop& loop) {
    auto& settings = Settings::shared();
    const bool withoutNotch = settings.activitiesWithoutNotch.get(), defers = settings.deferToMacOS.get();
    testLayouts(check);
    NotchViewModel vm;
    testWithoutNotch(check, wait, loop, vm);
    // These two are put back before the companion cases run, so those start from the user's own
    // values.
    settings.activitiesWithoutNotch = withoutNotch;
    settings.deferToMacOS = defers;
    testCompanions(check, wait, loop, vm);
    testTabReach(check);
}

}  // namespace pelko
