// The offscreen renderer of the picture modes: hosts a view at a size in points, lets the
// main run loop turn for a while so it settles, and writes the picture as PNG at scale 2.
#pragma once

#include <filesystem>
#include <functional>

#include "platform/ui/bitmap.h"
#include "platform/ui/view.h"

namespace pelko {

// Draws a first frame, turns the main loop for `settle` seconds (virtual time on a manual
// loop), then draws the view built anew, so clocks and appearing views have moved on.
ui::Bitmap renderSettled(const std::function<ui::View()>& make, Size size, double settle);
// Failures (no picture, no file) are silent: the picture modes go on with the next one.
void renderView(const ui::View& view, Size size, const std::filesystem::path& to);
// The same for a view built anew for each frame (one that reads the loop's time or state).
void renderView(const std::function<ui::View()>& make, Size size, const std::filesystem::path& to);

}  // namespace pelko
