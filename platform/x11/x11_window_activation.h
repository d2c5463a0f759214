// The X form of bringing a program's window forward: its first top-level window whose
// _NET_WM_PID is the process (from the window manager's _NET_CLIENT_LIST, else the root's
// children when no window manager keeps one), asked for with a _NET_ACTIVE_WINDOW message to
// the root, as pagers and task bars ask.
#pragma once

#include <xcb/xcb.h>

#include <optional>

#include "platform/window_activation.h"

namespace pelko::platform {

class X11Connection;

class X11WindowActivation final : public WindowActivation {
public:
    explicit X11WindowActivation(X11Connection& connection) : x_(connection) {}
    bool activate(int pid) override;
    // The window that activate() would ask for.
    std::optional<xcb_window_t> windowOf(int pid);

private:
    X11Connection& x_;
};

}  // namespace pelko::platform
