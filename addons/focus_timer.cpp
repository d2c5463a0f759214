#include "addons/focus_timer.h"

#include <algorithm>

#include "app/settings.h"

namespace pelko {

double FocusTimer::length(Phase p) {
    auto& s = Settings::shared();
    return (p == Phase::work ? s.focusMinutes.get() : s.breakMinutes.get()) * 60.0;
}

double FocusTimer::remaining(Date at) const {
    if (end_) return std::max(0.0, *end_ - at);
    if (pausedRemaining_) return *pausedRemaining_;
    return length(phase.get());
}

void FocusTimer::start(Phase p, std::optional<double> len) {
    objectWillChange.send();
    phase = p;
    pausedRemaining_.reset();
    double seconds = len.value_or(length(p));
    end_ = loop_.now() + seconds;
    tick_ = loop_.schedule(seconds, [this] { ranOut(); });
}

void FocusTimer::stop() {
    objectWillChange.send();
    end_.reset();
    pausedRemaining_.reset();
    tick_.cancel();
}

void FocusTimer::ranOut() {
    auto done = phase.get();
    objectWillChange.send();
    end_.reset();
    if (done == Phase::work) finished = finished.get() + 1;
    phase = done == Phase::work ? Phase::rest : Phase::work;
    if (onDone) onDone(done);
}

}  // namespace pelko
