// A cursor theme's file, which any user can put in their icon folders: any bytes either give a
// picture whose pixels fill its size, with the hot spot on it, or none.
#include <cstdlib>
#include <string_view>

#include "platform/x11/x11_cursors.h"

using namespace pelko::platform;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    for (int wanted : {1, 24, 48}) {
        auto image = XcursorImage::parse(std::string_view(reinterpret_cast<const char*>(data), size), wanted);
        if (!image) continue;
        if (image->width <= 0 || image->height <= 0 || image->pixels.size() != size_t(image->width) * image->height)
            std::abort();
        if (image->xhot < 0 || image->xhot > image->width || image->yhot < 0 || image->yhot > image->height)
            std::abort();
        if (image->pixels.size() * 4 > size) std::abort();
    }
    return 0;
}
