#include "platform/x11/x11_cursors.h"

#include <xcb/xcb_cursor.h>

#include <vector>

#include "platform/system_log.h"
#include "platform/x11/x11_connection.h"

namespace pelko::platform {

namespace {

// The theme's names first (the freedesktop cursor names), then the older names themes
// still carry, then the core cursor font's.
std::vector<const char*> namesOf(Cursor shape) {
    switch (shape) {
        case Cursor::arrow:
            return {"default", "left_ptr"};
        case Cursor::pointingHand:
            return {"pointer", "pointing_hand", "hand2"};
        case Cursor::openHand:
            return {"grab", "openhand", "hand1"};
        case Cursor::closedHand:
            return {"grabbing", "closedhand", "fleur"};
        case Cursor::iBeam:
            return {"text", "ibeam", "xterm"};
        case Cursor::crosshair:
            return {"crosshair", "cross"};
    }
    return {"left_ptr"};
}

}  // namespace

X11Cursors::X11Cursors(X11Connection& connection) : connection_(connection) {
    if (xcb_cursor_context_new(connection.raw(), connection.screen(), &context_) < 0) {
        context_ = nullptr;
        platformNotice("The X cursor theme could not be read; the pointer keeps its shape over the notch");
    }
}

X11Cursors::~X11Cursors() {
    for (auto& [shape, id] : loaded_)
        if (id != XCB_NONE) xcb_free_cursor(connection_.raw(), id);
    if (context_) xcb_cursor_context_free(context_);
}

xcb_cursor_t X11Cursors::cursor(Cursor shape) {
    if (auto it = loaded_.find(shape); it != loaded_.end()) return it->second;
    xcb_cursor_t id = XCB_NONE;
    if (context_)
        for (const char* name : namesOf(shape))
            if ((id = xcb_cursor_load_cursor(context_, name)) != XCB_NONE) break;
    connection_.scheduleDispatch();
    loaded_[shape] = id;
    return id;
}

}  // namespace pelko::platform
