// The XSETTINGS table that any client of the display can put on the settings selection: any
// bytes either read as a table or not at all, and every text read from it is one of its values.
#include <cstdlib>
#include <string>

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
    return 0;
}
