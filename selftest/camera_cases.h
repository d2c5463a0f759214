// The self-test's camera-area cases: the housing a screen's measurements give, activities on
// screens without a notch, the companion circles beside the notch (their frames, their clicks
// and where they are drawn), and that the tab strip reaches every tab.
#pragma once

#include <optional>

#include "core/camera_layout.h"
#include "selftest/reporter.h"

namespace pelko::platform {
class RunLoop;
}

namespace pelko {

// The layout CameraLayout::measure gives a screen of this width (points) whose camera slot, between
// the menu bar's two top areas, is `slot` wide (none: no housing), with the safe-area top inset
// and menu-bar height given.
CameraLayout measuredLayout(double width, std::optional<double> slot, double safe, double menu);

void testCameraAreas(const Check& check, const Wait& wait, platform::RunLoop& loop);

}  // namespace pelko
