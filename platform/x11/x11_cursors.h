// The pointer shapes of the desktop's cursor theme (xcb-cursor reads the theme and size the
// desktop set), loaded once per shape. Each shape tries its theme names, then the X core
// cursor of the same look, so a server without a theme still shows the right kind of pointer.
#pragma once

#include <xcb/xcb.h>

#include <map>

#include "platform/cursor.h"

struct xcb_cursor_context_t;

namespace pelko::platform {

class X11Connection;

class X11Cursors {
public:
    explicit X11Cursors(X11Connection& connection);
    ~X11Cursors();
    X11Cursors(const X11Cursors&) = delete;
    X11Cursors& operator=(const X11Cursors&) = delete;

    // XCB_NONE when not even a core cursor could be made.
    xcb_cursor_t cursor(Cursor shape);

private:
    X11Connection& connection_;
    xcb_cursor_context_t* context_ = nullptr;
    std::map<Cursor, xcb_cursor_t> loaded_;
};

}  // namespace pelko::platform
