// The application in front on an X desktop: the process (_NET_WM_PID) of the window that the
// window manager names in _NET_ACTIVE_WINDOW, told as the running-apps service tells it. Each
// change of that root property is an activation.
#pragma once

#include "platform/frontmost_app.h"

namespace pelko::platform {

class X11Connection;

class X11FrontmostApp final : public FrontmostApp {
public:
    explicit X11FrontmostApp(X11Connection& connection);
    std::optional<FrontApp> current() override;

private:
    std::optional<uint32_t> cardinal(uint32_t window, uint32_t property, uint32_t type);
    X11Connection& x_;
    Subscription events_;
    uint32_t active_ = 0;
    uint32_t lastWindow_ = 0;
};

}  // namespace pelko::platform
