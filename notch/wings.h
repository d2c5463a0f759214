// Lays content out beside the camera housing: a left column `wing` wide, an empty middle
// column exactly as wide as the housing, and a right column `wing` wide. The row grows to
// the height offered; its width is always 2 × wing + notchWidth.
#pragma once

#include "platform/ui/view.h"

namespace pelko {

ui::View Wings(double notchWidth, double wing, ui::View left, ui::View right);

}  // namespace pelko
