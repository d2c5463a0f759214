/*
 * Builds the timer's views from its current state: the page shows the setter while the timer is
 * idle and the session once a phase is active. No view state is kept here except the tape passed
 * in. Button actions hold pointers to the timer and settings, not to the page struct, so those two
 * must outlive the views. Countdowns sit in timelines that recompute their content every half
 * second from the time they are given.
 */
#include "addons/focus_page.h"

#include <algorithm>

#include "addons/small_button.h"
#include "clock/clock_state.h"
#include "clock/clock_view.h"
#include "notch/wings.h"
#include "platform/locale_text.h"
#include "platform/time_zone.h"

namespace pelko {

using namespace ui;
using Phase = FocusTimer::Phase;

namespace {
const char* phaseName(Phase p) {
    return p == Phase::work ? "Focus" : "Break";
}
}  // namespace

ui::Color focusColour(Phase phase) {
    return phase == Phase::work ? ui::Color::purple : ui::Color::green;
}

std::optional<std::string> FocusPage::count(int finished) {
    // Zero gives no text, and setter() then leaves out the second spacer as well.
    if (finished < 1) return std::nullopt;
    if (finished == 1) return std::string("1 session done");
    return std::to_string(finished) + " sessions done";
}

double FocusPage::share(const FocusTimer& focus, Date at) {
    if (!focus.isActive()) return 1;
    double length = FocusTimer::length(focus.phase.get());
    // The divisor is at least 1, so a zero length cannot divide by zero, and the result is capped
    // at a full ring. With 300 left of 1500 the share is 0.2.
    return std::min(1.0, focus.remaining(at) / (length < 1 ? 1 : length));
}

std::string FocusPage::detail() const {
    // body() gets here through session() only when a phase is active, so a missing end means
    // paused, not idle.
    if (!focus.end.get()) return "Paused";
    return "Until " + platform::shortTimeText(*focus.end.get(), platform::TimeZone::current());
}

View FocusPage::choice(Phase p) const {
    // The timer's own phase is the selection; no separate choice is stored that could disagree
    // with it.
    const bool selected = focus.phase.get() == p;
    const ui::Color tint = focusColour(p);
    View label = Text(phaseName(p))
                     .font(Font::system(12, FontWeight::semibold))
                     .foregroundStyle(selected ? tint : ui::Color::white.opacity(0.6))
                     .padding(Edges::horizontal(), 12)
                     .frame(std::nullopt, 24)
                     .background(Capsule().fill(selected ? tint.opacity(0.24) : ui::Color::white.opacity(0.12)))
                     .contentShape(Capsule());
    FocusTimer* timer = &focus;
    View button = Button(
                      [timer, p] {
                          // Checked at the press, not when the view is built: a button drawn
                          // before the start must not switch the phase of a session under way.
                          if (!timer->isActive()) timer->phase = p;
                      },
                      label)
                      .buttonStyle(ButtonStyle::plain())
                      .accessibilityLabel(phaseName(p));
    // Sighted users see the selection by colour alone, so it is also given as a trait for
    // assistive tools.
    return selected ? button.accessibilityAddTraits({.isButton = true, .isSelected = true}) : button;
}

View FocusPage::setter() const {
    // Fixed for this build, so the colour, the minutes edited and the phase started all belong to
    // the same choice.
    const Phase p = focus.phase.get();
    Views row{choice(Phase::work), Spacer()};
    if (auto text = count(focus.finished.get())) {
        row.push_back(Text(*text).font(Font::system(11)).foregroundStyle(ui::Color::white.opacity(0.5)));
        // With a count there is a spacer on both sides of it, which keeps it between the two
        // buttons.
        row.push_back(Spacer());
    }
    row.push_back(choice(Phase::rest));
    Settings* s = &settings;
    // Reads and writes go straight to the setting of the phase shown, so the tape holds no second
    // copy of the minutes.
    MinutesBinding minutes{[s, p] { return p == Phase::work ? s->focusMinutes.get() : s->breakMinutes.get(); },
                           [s, p](int m) {
                               if (p == Phase::work)
                                   s->focusMinutes = m;
                               else
                                   s->breakMinutes = m;
                           }};
    FocusTimer* timer = &focus;
    View tapeSetter =
        TapeSetter(tape, minutes, focusColour(p), p == Phase::work ? "Start Focus" : "Start Break", [timer, p] {
            // The id follows the phase, so the Focus and Break tapes count as different views.
            timer->start(p);
        }).id(phaseName(p));
    return VStack(6, {HStack(std::nullopt, std::move(row)), tapeSetter});
}

View FocusPage::session(Date at) const {
    const FocusTimer* timer = &focus;
    const Phase p = focus.phase.get();
    const ui::Color tint = focusColour(p);
    // Read once per build: the button's label and the dimming follow a rebuild of the page, not
    // the dial's ticks.
    const bool running = focus.isRunning();
    View dial =
        TimelineView(
            TimelineSchedule::periodic(0.5, at),
            [timer, tint](Date now) {
                StrokeStyle ring;
                ring.lineWidth = 5;
                ring.lineCap = LineCap::round;
                // A circle's path begins at three o'clock; turning it by -90 degrees starts the
                // arc at twelve. A share of 0.25 then draws a quarter of the ring from the top.
                return ZStack({Circle().stroke(ui::Color::white.opacity(0.12), 5),
                               Circle().trim(0, FocusPage::share(*timer, now)).stroke(tint, ring).rotationEffect(-90),
                               Text(ClockState::format(timer->remaining(now)))
                                   .font(Font::system(20, FontWeight::medium).monospacedDigit())});
            })
            .frame(88, 88)
            .opacity(running ? 1 : 0.6);
    FocusTimer* mutableTimer = &focus;
    View buttons = HStack(
        8,
        {SmallButton{running ? "Pause" : "Resume", std::nullopt, true, tint,
                     [mutableTimer] {
                         // The state is asked again at the press, so a label that is out of date
                         // cannot pause a timer already paused.
                         if (mutableTimer->isRunning())
                             mutableTimer->pause();
                         else
                             mutableTimer->resume();
                     }}
             .body(),
         SmallButton{"Stop", std::nullopt, false, ui::Color::orange, [mutableTimer] { mutableTimer->stop(); }}.body()});
    View words =
        VStack(1, HorizontalAlignment::leading,
               {Text(phaseName(p)).font(Font::system(15, FontWeight::semibold)),
                Text(detail()).font(Font::system(12)).foregroundStyle(ui::Color::white.opacity(0.55)).lineLimit(1)});
    return HStack(18, {dial, VStack(8, HorizontalAlignment::leading, {words, buttons}), Spacer(0)});
}

View FocusPage::body(Date at) const {
    View content = focus.isActive() ? session(at) : setter();
    // White is the default for text that sets no colour of its own, such as the time in the dial.
    return content.frame(FlexFrame{.maxHeight = infinity}).foregroundStyle(ui::Color::white);
}

View FocusActivity::body(Date at) const {
    const FocusTimer* timer = &focus;
    const Phase p = focus.phase.get();
    const ui::Color tint = focusColour(p);
    View left = SystemImage(p == Phase::rest ? "cup.and.saucer.fill" : "target")
                    .font(Font::system(13, FontWeight::semibold))
                    .foregroundStyle(tint);
    // Takes the time from the timeline's `now`, not from `at`, which would freeze the countdown at
    // the moment of building. Monospaced digits keep the text from shifting as they change.
    View right = TimelineView(TimelineSchedule::periodic(0.5, at), [timer, tint](Date now) {
        return Text(ClockState::format(timer->remaining(now)))
            .font(Font::system(14, FontWeight::semibold).monospacedDigit())
            .foregroundStyle(tint);
    });
    // A paused timer is dimmed to 0.6, the same as the dial on the page.
    return Wings(notchWidth, wing, left, right).opacity(focus.isRunning() ? 1 : 0.6);
}

}  // namespace pelko
