// A running timer or stopwatch kept in sight outside the clock page: the badge in the open
// notch's header and the live activity in the closed notch's wings. Both read the clock at
// each tick of their timelines, which count from `at`, when the view is built.
#pragma once

#include "clock/clock_state.h"
#include "platform/ui/view.h"

namespace pelko {

// Redraws itself every half second while a timer exists or the stopwatch runs.
ui::View RunningClockBadge(const ClockState& clock, Date at);

// The closed notch's live activity: the symbol beside the camera, the time in the right wing.
struct ClockActivity {
    enum class Kind { timer, stopwatch };
    const ClockState& clock;
    Kind kind;
    double notchWidth;  // the camera housing's width
    double wing;        // the width of each wing
    // The time redraws every 0.1 s for the stopwatch, every 0.5 s for the timer.
    ui::View body(Date at) const;
};

}  // namespace pelko
