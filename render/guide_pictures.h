// The welcome guide's four pages as pictures (PELKO_GUIDE_SHOTS): the guide's own view with a
// demo notch open on the media page, 640 × 620 points, guide-1.png … guide-4.png.
#pragma once

#include <string>

namespace pelko {

void renderGuideShots(const std::string& folder);

}  // namespace pelko
