// The icons of the applications the demo content names (the document left open, the call, the
// launcher's tiles), drawn by the picture modes themselves: the machine's icon theme differs
// from one machine to the next and has none of them, and the pictures must repeat exactly.
// While a `DemoAppIcons` lives, the views find their icons here; other names find none.
#pragma once

#include <optional>
#include <string>

#include "notch/activity_views.h"
#include "platform/ui/bitmap.h"

namespace pelko {

// A tile of the application's colour with its symbol, 64 points at scale 2; none for a name
// the demo does not use.
std::optional<ui::Bitmap> demoAppIcon(const std::string& id);

class DemoAppIcons {
public:
    DemoAppIcons();
    ~DemoAppIcons();
    DemoAppIcons(const DemoAppIcons&) = delete;
    DemoAppIcons& operator=(const DemoAppIcons&) = delete;

private:
    AppIconLookup previous_;
};

}  // namespace pelko
