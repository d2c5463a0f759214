// An add-on's picture: AddOns/<raw name>.jpg among the program's resources, scaled to fill the
// frame its parent gives it (top edge kept), or, where there is none, the add-on's tint with
// its symbol. A picture is read once per run and kept; a missing one is looked for again.
#pragma once

#include <filesystem>
#include <optional>

#include "addons/add_on.h"
#include "platform/ui/bitmap.h"
#include "platform/ui/view.h"

namespace pelko {

struct AddOnPicture {
    // The pictures' proportions: 500 × 256 points.
    static constexpr double aspect = 500.0 / 256;
    // Where the picture is: AddOns/<raw name>.jpg among the resources.
    static std::filesystem::path resource(AddOn addOn);
    static std::optional<ui::Bitmap> picture(AddOn addOn);
    static ui::View view(AddOn addOn);
    // How many files were read so far (each picture at most once).
    static int reads();
};

}  // namespace pelko
