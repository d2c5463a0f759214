/*
 * Builds the two small orange clock views, one for the open notch and one for the closed. What
 * surrounds the time is settled when the view is built, while the seconds are read from the clock
 * state again at each tick. The tick closures hold a pointer to that state, so it must outlive the
 * views.
 */
#include "clock/clock_activity.h"

#include "notch/wings.h"

namespace pelko {

using namespace ui;

namespace {

View orangeSymbol(const char* name) {
    return SystemImage(name).symbolRenderingMode(SymbolRenderingMode::palette).foregroundStyle(ui::Color::orange, ui::Color::orange);
}

}  // namespace

View RunningClockBadge(const ClockState& clock, Date at) {
    bool stopwatchRunning = clock.stopwatch->state == ClockState::Stopwatch::State::running;
    // An idle clock still yields a row, with just a spacer in it.
    if (!clock.timerActive() && !stopwatchRunning) return HStack(5, {Spacer(0)});
    const ClockState* c = &clock;
    View badge = TimelineView(TimelineSchedule::periodic(0.5, at), [c](Date now) {
        // A timer, running or paused, wins over a running stopwatch.
        bool timer = c->timerActive();
        // Chosen afresh at each tick, so the badge passes to the stopwatch if the timer ends while
        // both are in use.
        double seconds = timer ? c->timerRemaining(now) : c->stopwatchElapsed(now);
        return HStack(4, {orangeSymbol(timer ? "timer" : "stopwatch"), Text(ClockState::format(seconds))})
            .font(Font::system(12, FontWeight::semibold).monospacedDigit())
            .foregroundStyle(ui::Color::orange);
    });
    return HStack(5, {Spacer(0), badge});
}

View ClockActivity::body(Date at) const {
    bool isTimer = kind == Kind::timer;
    // A timer that is not running is dimmed to 0.6; the stopwatch stays at full strength.
    double opacity = isTimer && !clock.timerRunning() ? 0.6 : 1;
    View left = orangeSymbol(isTimer ? "timer" : "stopwatch").font(Font::system(14, FontWeight::semibold)).opacity(opacity);
    // The closure takes this pointer rather than `this`, so the ClockActivity itself may be gone
    // when a tick comes.
    const ClockState* c = &clock;
    View right = TimelineView(TimelineSchedule::periodic(isTimer ? 0.5 : 0.1, at), [c, isTimer, opacity](Date now) {
        double seconds = isTimer ? c->timerRemaining(now) : c->stopwatchElapsed(now);
        return Text(ClockState::format(seconds))
            .font(Font::system(14, FontWeight::semibold).monospacedDigit())
            .foregroundStyle(ui::Color::orange)
            .opacity(opacity);
    });
    return Wings(notchWidth, wing, left, right);
}

}  // namespace pelko
