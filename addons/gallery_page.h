// The gallery page of the open notch: every add-on in a grid of five columns, one click to
// switch each, the count of those on and a button to the add-ons section of the settings.
#pragma once

#include <string>

#include "core/settings.h"
#include "platform/ui/view.h"

namespace pelko {

struct GalleryPage {
    Settings& settings;

    // "Tap to add" with none on, else the count and " on".
    static std::string countText(size_t enabled);
    ui::View body() const;
};

}  // namespace pelko
