// The clock page of the open notch: a switcher of four tabs above the pane of the chosen
// tab (world cities, timer, alarms, stopwatch), and the two button kinds the panes share.
// The views keep no state: they read the clock at the time of the frame.
//
// FIXME: the buttons are drawn but not yet pressable, and the panes redraw only when the
// host draws; taps, periodic timelines and the tab animation come with the view kit's
// interaction half. Their actions are the clock operations named beside each button.
#pragma once

#include <optional>
#include <string>

#include "clock/clock_state.h"
#include "clock/tape_model.h"
#include "platform/ui/view.h"

namespace pelko {

// `tape` is the timer pane's tape model, fresh each time the timer pane is built.
ui::View ClockView(const ClockState& clock, const TapeModel& tape, Date at);

ui::View RoundButton(const std::string& title, ui::Color tint);
ui::View PillButton(const std::string& title, std::optional<std::string> symbol, bool prominent);

ui::View WorldPane(const ClockState& clock, int limit, Date at);
ui::View AlarmPane(const ClockState& clock, int limit, Date at);
ui::View TimerPane(const ClockState& clock, const TapeModel& tape, Date at);
ui::View StopwatchPane(const ClockState& clock, Date at);
ui::View TapeSetter(const TapeModel& tape, int minutes, ui::Color tint, const std::string& startTitle, Date at);

}  // namespace pelko
