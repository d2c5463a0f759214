// The film recorder: plays a film's scenes on the main run loop's clock, captures the film
// view 24 times a second and writes the frames as an H.264 MPEG-4 file of 1920 × 1080
// pixels, then prints one summary line. The clock is the run loop's (virtual in the film
// mode): it moves exactly 1/24 s from frame to frame, so every animation, scene step and
// drift sees the time a real-time capture would, no frame is dropped, and a film comes out
// the same on every run. The summary reports the real drawing cost.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/bitmap.h"
#include "platform/ui/view.h"
#include "render/film_scale.h"
#include "render/film_stage.h"

namespace pelko {

// Writes `<name>.mp4` into the folder (an older film of that name is replaced once the new
// one is finished) and prints the summary line, which it also returns:
// "pelko-20s: 20.0s, 480 frames, draw 12 ms/frame, ok", or "could not start pelko-20s".
// Reads PELKO_FILM_SCALE (the content scale) and PELKO_FILM_DEBUG (a folder for every tenth
// frame as JPEG) at its start.
std::string record(const std::string& name, const std::vector<Scene>& scenes, const std::filesystem::path& folder);

// The view drawn once at the size (points, at two pixels a point); none when it gives no picture.
std::optional<ui::Bitmap> still(const ui::View& view, Size size);

}  // namespace pelko
