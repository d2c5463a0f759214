/*
 * Counts down one phase at a time by holding an end moment on the run loop's clock, not by
 * ticking, so the time left is worked out from it on request. Both start and resume go through
 * run, which schedules ranOut for that moment. Pausing swaps the end for the seconds left, and
 * resuming swaps them back. ranOut turns to the other phase but leaves it idle until the next
 * start.
 */
#include "addons/focus_timer.h"

#include <algorithm>
#include <cmath>

#include "core/settings.h"
#include "platform/time_zone.h"

namespace pelko {

FocusTimer::~FocusTimer() {
    life_.reset();
}

double FocusTimer::length(Phase p) {
    auto& s = Settings::shared();
    return (p == Phase::work ? s.focusMinutes.get() : s.breakMinutes.get()) * 60.0;
}

double FocusTimer::remaining(Date at) const {
    if (end.get()) {
        double left = *end.get() - at;
        return std::isnan(left) ? 0 : std::max(0.0, left);
    }
    if (pausedRemaining.get()) return *pausedRemaining.get();
    return length(phase.get());
}

void FocusTimer::run(double seconds) {
    timer_.cancel();
    end = loop_.now() + seconds;
    std::weak_ptr<int> life = life_;
    // The weak copy of life_ expires with this object, so a callback that still fires afterwards
    // does not touch it.
    timer_ = loop_.schedule(std::max(0.0, seconds), [this, life] {
        if (!life.expired()) ranOut();
    });
}

void FocusTimer::start(Phase p, std::optional<double> seconds) {
    phase = p;
    pausedRemaining = std::nullopt;
    run(seconds.value_or(length(p)));
}

void FocusTimer::pause() {
    if (!end.get()) return;
    timer_.cancel();
    pausedRemaining = std::max(0.0, *end.get() - loop_.now());
    end = std::nullopt;
}

void FocusTimer::resume() {
    if (!pausedRemaining.get()) return;
    double seconds = *pausedRemaining.get();
    pausedRemaining = std::nullopt;
    run(seconds);
}

void FocusTimer::stop() {
    timer_.cancel();
    // When idle the phase stays, so a break that comes next is not turned back to work.
    if (!isActive()) return;
    end = std::nullopt;
    pausedRemaining = std::nullopt;
    phase = Phase::work;
}

void FocusTimer::showDemo(std::optional<double> seconds, Phase p, int finishedCount) {
    timer_.cancel();
    phase = p;
    finished = finishedCount;
    pausedRemaining = std::nullopt;
    end = seconds ? std::optional<Date>(loop_.now() + *seconds) : std::nullopt;
}

void FocusTimer::ranOut() {
    const Phase ended = phase.get();
    end = std::nullopt;
    timer_.cancel();
    if (ended == Phase::work) {
        // Today's count starts again with the first work phase done on a new calendar day.
        const Date today = loop_.now();
        if (!finishedOn_ || !platform::calendar::sameDay(*finishedOn_, today, platform::TimeZone::current()))
            finished = 0;
        finished = finished.get() + 1;
        finishedOn_ = today;
        phase = Phase::rest;
    } else {
        phase = Phase::work;
    }
    // Called last, once the state is settled, so a start made inside the handler is not
    // overwritten.
    if (onDone) onDone(ended);
}

}  // namespace pelko
