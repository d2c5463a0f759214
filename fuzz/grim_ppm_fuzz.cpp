// What grim writes for one pixel, read by the colour picker: any bytes read as a colour within
// range or as none.
#include <cstdlib>
#include <string_view>

#include "platform/wayland/grim_screen_tools.h"

using namespace pelko::platform;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto colour = colourOfPPM(std::string_view(reinterpret_cast<const char*>(data), size));
    if (!colour) return 0;
    for (double c : {colour->red, colour->green, colour->blue})
        if (!(c >= 0 && c <= 1)) std::abort();
    return 0;
}
