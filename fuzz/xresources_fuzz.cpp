// The root window's resource database, which any client of the display can write: any text
// reads as some table, and what the scale and the pointer take from it stays within reason.
#include <cmath>
#include <cstdlib>
#include <string_view>

#include "platform/x11/x11_desktop_scale.h"

using namespace pelko::platform;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const auto resources = XResources::parse(std::string_view(reinterpret_cast<const char*>(data), size));
    for (const auto& [name, value] : resources.values)
        if (name.empty() || name.size() + value.size() > size) std::abort();
    const double scale = hintedScale(X11DesktopScale::hintsFrom(std::nullopt, resources));
    if (!(scale >= minimumScale && scale <= maximumScale)) std::abort();
    const auto style = X11DesktopScale::cursorStyleFrom(std::nullopt, resources, scale, scale);
    if (style.pixels < 8 || style.pixels > 512) std::abort();
    return 0;
}
