// The breathing page: a flower of six circles that opens while the user breathes in (4 s) and
// closes while they breathe out (6 s), the phase's title, the time since the start, and one
// button to start and stop. Each turn of the breath ticks the haptics (recorded only on Linux)
// when the setting allows. The start time is the page's own state: a page shown again is idle.
#pragma once

#include "core/settings.h"
#include "platform/clock.h"
#include "platform/run_loop.h"
#include "platform/ui/view.h"

namespace pelko {

struct BreathePage {
    Settings& settings;
    platform::RunLoop& loop;  // its clock is the page's "now"

    // The rhythm: seconds in, seconds out.
    static constexpr double inhale = 4, exhale = 6, cycle = inhale + exhale;
    static constexpr double idleLevel = 0.35;
    struct Breath {
        bool breathingIn = true;
        double level = idleLevel;  // 0 closed … 1 open
    };
    // The breath `elapsed` seconds into a running exercise.
    static Breath breath(double elapsed);

    ui::View body() const;
    // The page with the exercise started at `began` (none: idle), drawn at `at`.
    ui::View frame(std::optional<Date> began, Date at, ui::View button = ui::EmptyView()) const;
    static ui::View flower(double level);
};

}  // namespace pelko
