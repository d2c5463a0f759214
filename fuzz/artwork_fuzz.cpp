// The kit's picture decoders (PNG through Cairo, JPEG through libjpeg), as cover art reaches
// them: any bytes decode to a picture within the size limits, or to none, and to the same one
// whether for drawing or for a model to keep.
#include <cstdlib>
#include <string_view>
#include <utility>

#include "platform/ui/bitmap.h"

using pelko::ui::Bitmap;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    auto bitmap = Bitmap::decode(bytes);
    // The picture a model keeps is the same, decoded straight into its own rows.
    auto picture = Bitmap::decodePicture(bytes);
    if (picture.has_value() != bitmap.has_value()) std::abort();
    if (!bitmap) return 0;
    if (*picture != bitmap->picture()) std::abort();
    if (bitmap->isNull() || bitmap->width() <= 0 || bitmap->height() <= 0 ||
        uint64_t(bitmap->width()) * uint64_t(bitmap->height()) > Bitmap::maxPixels)
        std::abort();
    // The corners and the middle: the whole surface is there to read.
    const int w = bitmap->width() - 1, h = bitmap->height() - 1;
    for (auto [x, y] : {std::pair{0, 0}, {w, 0}, {0, h}, {w, h}, {w / 2, h / 2}}) (void)bitmap->pixel(x, y);
    return 0;
}
