// The desktop's XSETTINGS: the table of settings (the icon theme, the cursor theme, the double-click
// time, the scale) that a settings daemon keeps on its selection window for the programs of the
// display; and the X resources the desktop put on the root window (Xft.dpi, Xcursor.size).
#pragma once

#include <xcb/xcb.h>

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
    std::optional<int32_t> integer(const std::string& name) const;

    // The property's bytes; none when they are cut short or malformed.
    static std::optional<XSettings> parse(std::string_view bytes);
    // None when no settings daemon runs on the display.
    static std::optional<XSettings> read(X11Connection& connection);
    // The daemon's window, which holds the table (XCB_NONE: no daemon).
    static xcb_window_t owner(X11Connection& connection);
    static xcb_atom_t selection(X11Connection& connection);
    static std::optional<XSettings> readFrom(X11Connection& connection, xcb_window_t owner);
};

// The resource database of the root window (RESOURCE_MANAGER), as xrdb leaves it: one
// "name:\tvalue" a line. Only whole names count; bindings with wildcards are not matched.
struct XResources {
    std::map<std::string, std::string, std::less<>> values;

    std::optional<std::string> value(std::string_view name) const;
    // A value that is a number as a whole.
    std::optional<double> number(std::string_view name) const;

    static XResources parse(std::string_view text);
    // Empty when the root window has none.
    static XResources read(X11Connection& connection);
};

}  // namespace pelko::platform
