// Input idle time on X: the loop's time of the last XInput 2 raw event (motion, a button, a
// key), which every client hears whatever window has the focus or a grab. Without XInput 2 no
// input is ever seen (and it says so).
#pragma once

#include <xcb/xcb.h>

#include "platform/input_idle.h"
#include "platform/x11/x11_connection.h"

namespace pelko::platform {

class X11InputIdle final : public InputIdle {
public:
    explicit X11InputIdle(X11Connection& connection);

    double secondsSinceLastEvent() const override;
    double secondsSinceLastKeyDown() const override;

private:
    void handle(xcb_generic_event_t* event);

    X11Connection& connection_;
    uint8_t xiOpcode_ = 0;
    bool listens_ = false;
    double lastEvent_, lastKey_;
    Subscription events_;
};

}  // namespace pelko::platform
