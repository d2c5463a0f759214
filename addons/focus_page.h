// The focus timer's views: FocusPage, the open notch's page where the user picks a phase,
// sets its length on the clock's time tape, starts it, and follows, pauses, resumes or stops
// it; and FocusActivity, the countdown in the wings beside the closed notch. Work is purple,
// a break green; both read the timer every time they are built.
#pragma once

#include "addons/focus_timer.h"
#include "clock/tape_model.h"
#include "core/settings.h"
#include "platform/ui/view.h"

namespace pelko {

ui::Color focusColour(FocusTimer::Phase phase);

struct FocusPage {
    FocusTimer& focus;
    Settings& settings;
    // The tape of the setter, kept across frames and fresh for each phase (the view model's).
    TapeModel& tape;

    // `at` is when the page is built, from which the dial's timeline counts.
    ui::View body(Date at) const;

    ui::View setter() const;
    ui::View session(Date at) const;
    ui::View choice(FocusTimer::Phase phase) const;
    std::string detail() const;
    // The finished count's text ("1 session done", "3 sessions done"); none before the first.
    static std::optional<std::string> count(int finished);
    // The share of the phase left, 0…1 (a full ring when nothing runs).
    static double share(const FocusTimer& focus, Date at);
};

struct FocusActivity {
    const FocusTimer& focus;
    double notchWidth;  // the camera housing's width
    double wing;        // each wing's width
    ui::View body(Date at) const;
};

}  // namespace pelko
