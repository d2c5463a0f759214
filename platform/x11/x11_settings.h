// The desktop's XSETTINGS: the table of settings (the icon theme, the cursor theme, the double-click
// time) that a settings daemon keeps on its selection window for the programs of the display.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace pelko::platform {

class X11Connection;

struct XSettings {
    // Integers and texts; colours are left out.
    std::map<std::string, std::variant<int32_t, std::string>> values;

    std::optional<std::string> text(const std::string& name) const;

    // The property's bytes; none when they are cut short or malformed.
    static std::optional<XSettings> parse(std::string_view bytes);
    // None when no settings daemon runs on the display.
    static std::optional<XSettings> read(X11Connection& connection);
};

}  // namespace pelko::platform
