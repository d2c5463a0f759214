// A running timer or stopwatch kept in sight outside the clock page: the badge in the open
// notch's header and the live activity in the closed notch's wings. Both read the clock at
// the time they are drawn.
#pragma once

#include "clock/clock_state.h"
#include "platform/ui/view.h"

namespace pelko {

// FIXME: each redraws itself on its own period (0.5 s; the stopwatch wings 0.1 s) once the
// view kit has periodic timelines; until then the host passes the time of the frame.
ui::View RunningClockBadge(const ClockState& clock, Date at);

// The closed notch's live activity: the symbol beside the camera, the time in the right wing.
struct ClockActivity {
    enum class Kind { timer, stopwatch };
    const ClockState& clock;
    Kind kind;
    double notchWidth;  // the camera housing's width
    double wing;        // the width of each wing
    ui::View body(Date at) const;
};

}  // namespace pelko
