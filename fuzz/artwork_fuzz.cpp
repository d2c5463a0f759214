// The kit's picture decoders (PNG through Cairo, JPEG through libjpeg), as cover art reaches
// them: any bytes decode to a picture within the size limits, or to none.
#include <cstdlib>
#include <string_view>

#include "platform/ui/bitmap.h"

using pelko::ui::Bitmap;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto bitmap = Bitmap::decode(std::string_view(reinterpret_cast<const char*>(data), size));
    if (!bitmap) return 0;
    if (bitmap->isNull() || bitmap->width() <= 0 || bitmap->height() <= 0 ||
        uint64_t(bitmap->width()) * uint64_t(bitmap->height()) > Bitmap::maxPixels)
        std::abort();
    auto picture = bitmap->picture();
    uint32_t seen = 0;
    for (uint32_t pixel : picture.pixels) seen |= pixel;  // every pixel is readable
    (void)seen;
    return 0;
}
