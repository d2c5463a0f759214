// The pointer's look over part of a window, as views ask for it: a window host shows it from
// the desktop's cursor theme.
#pragma once

namespace pelko::platform {

enum class Cursor { arrow, pointingHand, openHand, closedHand, iBeam, crosshair };

}  // namespace pelko::platform
