// The time tape's views: the ruler of minute ticks drawn for a position, and the tape with
// its pointer beneath, which a drag anywhere on it moves. The model is TapeModel (tape_model.h).
#pragma once

#include <functional>

#include "clock/tape_model.h"
#include "platform/ui/render_tree.h"
#include "platform/ui/view.h"

namespace pelko {

// A minutes value the caller owns, read and written by the tape.
struct MinutesBinding {
    std::function<int()> get;
    std::function<void(int)> set;
};

// Draws the minutes in view plus four on each side, never all 1441.
ui::View TapeRulerView(double position, ui::Color tint);

// Each build pushes the bound value into the model (see TapeModel::bind) and connects the
// model's reports to the binding.
ui::View TimeTape(TapeModel& model, const MinutesBinding& minutes, ui::Color tint);

// Whether a laid-out node is the tape's input (the view that takes its drags and swallows
// scrolling, its frame the tape's bounds), for whoever hit-tests a page with a tape in it.
bool isTapeInput(const ui::RenderNode& node);

}  // namespace pelko
