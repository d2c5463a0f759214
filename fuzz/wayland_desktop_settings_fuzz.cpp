// What a desktop's other programs write: sway's list of inputs and KDE's input settings. Any
// bytes read as some settings, with the cursor's size within reason.
#include <cstdlib>
#include <string_view>

#include "platform/wayland/wayland_desktop_settings.h"

using namespace pelko::platform;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    (void)WaylandDesktopSettings::swayNaturalScrolling(text);
    const auto kde = WaylandDesktopSettings::fromKdeInput(text);
    if (kde.cursor.size < 0 || kde.cursor.size > 256) std::abort();
    if (kde.cursor.theme.size() > size) std::abort();
    return 0;
}
