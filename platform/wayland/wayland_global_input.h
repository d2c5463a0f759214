// The pointer as a Wayland desktop lets the program know it: only over the program's own
// surfaces (a panel's input region, a menu, a window). There it is where the compositor says,
// with the buttons held on it; once it leaves, it reads as at the bottom edge of the screen it
// left from: away from everything at the top, on the screen it was last seen on. Movement,
// presses and scrolling are those over the program's surfaces.
//
// Scrolling from fingers (a touchpad) has real phases: the first movement begins a gesture,
// the compositor's axis stop ends it. Wheel steps get their phases from the gaps between them,
// as on X. The direction of natural scrolling is not in the protocol here (libwayland 1.21):
// it is what the desktop's setting says where the program can read it, else not inverted.
#pragma once

#include <optional>

#include "platform/global_input.h"
#include "platform/wayland/wayland_connection.h"

namespace pelko::platform {

// A pointer frame's scrolling as a scroll event without phases, in points.
ScrollEvent scrollStep(const WaylandPointerEvent& e, double uptime);

class WaylandGlobalInput final : public GlobalInput {
public:
    explicit WaylandGlobalInput(WaylandConnection& connection);

    Point mouseLocation() const override { return location_; }
    uint32_t pressedMouseButtons() const override { return buttons_; }
    // Whether the pointer is over one of the program's surfaces.
    bool isOverOwnSurface() const { return over_; }
    // What the desktop says of natural scrolling on touchpads (fingers).
    void setNaturalScrolling(bool natural) { natural_ = natural; }

private:
    void handle(const WaylandPointerEvent& e);
    void scroll(const WaylandPointerEvent& e);

    WaylandConnection& connection_;
    Point location_;
    uint32_t buttons_ = 0;
    bool over_ = false;
    bool natural_ = false;
    bool inGesture_ = false;
    bool dragHeld_ = false;  // the button held is another program's drag's
    ScrollPhases phases_;
    Subscription events_;
};

}  // namespace pelko::platform
