// The time tape's views: the ruler of minute ticks drawn for a position, and the tape with
// its pointer beneath. The model is TapeModel (tape_model.h).
#pragma once

#include "clock/tape_model.h"
#include "platform/ui/view.h"

namespace pelko {

// Draws the minutes in view plus four on each side, never all 1441.
ui::View TapeRulerView(double position, ui::Color tint);

// FIXME: the drag input (TapeInput), the bound minutes and the start button of TapeSetter
// come with the view kit's pointer events and buttons; this is the tape as drawn.
ui::View TimeTape(const TapeModel& model, ui::Color tint);

}  // namespace pelko
