// The drag pasteboard on X (XDND). Every drag begins with its source taking the XdndSelection,
// which XFixes reports to us wherever the drag goes: that moves the change count, and the
// source's XdndTypeList gives the types (or, from a source that sets no list, its answer to
// TARGETS). A drag that enters one of our XdndAware panels tells its types in XdndEnter too;
// the panel itself answers its positions and takes the drop.
#pragma once

#include <xcb/xcb.h>

#include "platform/drag_pasteboard.h"
#include "platform/x11/x11_connection.h"

namespace pelko::platform {

class X11DragPasteboard final : public DragPasteboard {
public:
    explicit X11DragPasteboard(X11Connection& connection);
    ~X11DragPasteboard();

    int changeCount() const override { return count_; }
    std::vector<std::string> types() const override { return types_; }
    // How many times a drag entered one of our panels.
    int enterCount() const { return enters_; }

private:
    void handle(xcb_generic_event_t* event);
    std::vector<std::string> typeList(xcb_window_t source);
    std::vector<std::string> atomNames(const xcb_atom_t* atoms, int count);


    X11Connection& connection_;
    uint8_t xfixesEvent_ = 0;
    xcb_atom_t selection_ = XCB_ATOM_NONE;
    xcb_window_t requestor_ = XCB_NONE;  // receives the answers to TARGETS
    int count_ = 0;
    int enters_ = 0;
    std::vector<std::string> types_;
    Subscription events_;
};

}  // namespace pelko::platform
