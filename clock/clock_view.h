// The clock page of the open notch: a switcher of four tabs above the pane of the chosen
// tab (world cities, timer, alarms, stopwatch), and the two button kinds the panes share.
// The views keep no state: they read the clock when built and at each tick of their
// timelines, and their buttons call the clock's operations with the clock's current time.
// `at` is when the view is built, from which its timelines count.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "clock/clock_state.h"
#include "clock/tape_model.h"
#include "clock/time_tape.h"
#include "platform/ui/view.h"

namespace pelko {

// `tape` is the timer pane's tape model, fresh each time the timer pane is built.
ui::View ClockView(ClockState& clock, TapeModel& tape, Date at);

ui::View RoundButton(const std::string& title, ui::Color tint, std::function<void()> action);
ui::View PillButton(const std::string& title, std::optional<std::string> symbol, bool prominent, std::function<void()> action);
// Opens the clock settings, where cities and alarms are edited.
void openClockSettings();

ui::View WorldPane(const ClockState& clock, int limit);
ui::View AlarmPane(ClockState& clock, int limit, Date at);
ui::View TimerPane(ClockState& clock, TapeModel& tape, Date at);
ui::View StopwatchPane(ClockState& clock, Date at);
ui::View TapeSetter(TapeModel& tape, const MinutesBinding& minutes, ui::Color tint, const std::string& startTitle,
                    std::function<void()> start);

}  // namespace pelko
