// The XSETTINGS table that any client of the display can put on the settings selection: any
// bytes either read as a table or not at all, every text read from it is one of its values, and
// the scale read from it stays within reason.
#include <cstdlib>
#include <string>

#include "platform/x11/x11_desktop_scale.h"
#include "platform/x11/x11_settings.h"

using namespace pelko::platform;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto table = XSettings::parse(std::string_view(reinterpret_cast<const char*>(data), size));
    if (!table) return 0;
    for (const auto& [name, value] : table->values) {
        auto text = table->text(name);
        if (text.has_value() != std::holds_alternative<std::string>(value)) std::abort();
        if (name.size() > size) std::abort();
    }
    // Whatever the table says, the scale and the pointer's size stay within reason.
    const double scale = hintedScale(X11DesktopScale::hintsFrom(table, {}));
    if (!(scale >= minimumScale && scale <= maximumScale)) std::abort();
    const auto style = X11DesktopScale::cursorStyleFrom(table, {}, scale, scale);
    if (style.pixels < 8 || style.pixels > 512) std::abort();
    return 0;
}
