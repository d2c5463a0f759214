// The pointer shapes of the desktop's cursor theme at the size for the desktop's scale, loaded
// once per shape. Each shape tries its theme names in the theme and the themes it inherits
// (Xcursor files, read here so that the size is ours to choose), then the X core cursor of the
// same look through xcb-cursor, so a server without a theme still shows the right kind of pointer.
#pragma once

#include <xcb/xcb.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/cursor.h"

struct xcb_cursor_context_t;

namespace pelko::platform {

class X11Connection;

// One picture of an Xcursor file: premultiplied ARGB pixels, row by row.
struct XcursorImage {
    int nominalSize = 0, width = 0, height = 0, xhot = 0, yhot = 0;
    std::vector<uint32_t> pixels;

    // The first picture of the nominal size nearest `pixels`; none when the file does not read.
    static std::optional<XcursorImage> parse(std::string_view bytes, int pixels);
};

// Which theme and how large: the theme's name ("" for the one the desktop names) and pixels.
struct CursorStyle {
    std::string theme;
    int pixels = 24;
    bool operator==(const CursorStyle&) const = default;
};

class X11Cursors {
public:
    // Themes are looked for in $XCURSOR_PATH, else in the icon folders.
    X11Cursors(X11Connection& connection, CursorStyle style);
    ~X11Cursors();
    X11Cursors(const X11Cursors&) = delete;
    X11Cursors& operator=(const X11Cursors&) = delete;

    // XCB_NONE when not even a core cursor could be made.
    xcb_cursor_t cursor(Cursor shape);
    const CursorStyle& style() const { return style_; }
    // The file that draws the shape's name in the theme or what it inherits.
    std::optional<std::filesystem::path> find(const std::string& name) const;

private:
    xcb_cursor_t fromTheme(Cursor shape);
    xcb_cursor_t make(const XcursorImage& image);

    X11Connection& connection_;
    CursorStyle style_;
    std::vector<std::filesystem::path> bases_;
    std::vector<std::string> themes_;  // the theme and its parents, nearest first
    uint32_t argbFormat_ = 0;          // XRender's picture format for 32-bit ARGB (0: none)
    xcb_cursor_context_t* context_ = nullptr;
    std::map<Cursor, xcb_cursor_t> loaded_;
};

}  // namespace pelko::platform
