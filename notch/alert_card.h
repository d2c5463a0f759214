// The card that draws one notch alert inside the notch body: a picture or a tinted symbol,
// a title and a subtitle on one line each, and the alert's buttons at the trailing edge.
// It draws only its content, on a transparent background, below `notchHeight`.
#pragma once

#include "core/notch_alert.h"
#include "platform/ui/view.h"

namespace pelko {

ui::View AlertCard(const NotchAlert& alert, double notchHeight);

}  // namespace pelko
