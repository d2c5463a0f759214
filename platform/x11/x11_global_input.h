// The global pointer, buttons and wheel on X: the pointer is asked of the server; movement,
// presses and wheel steps anywhere come as XInput 2 raw events, which no grab holds back.
// Buttons 4 to 7 are the wheel; their steps become scroll events with synthesised phases.
// Under Xwayland the server hears of the pointer only over X windows and keeps its last
// place when it leaves for a Wayland surface: from then until X sees it again it reads where
// the program's window that it left says it went.
#pragma once

#include <xcb/xcb.h>

#include <map>
#include <optional>

#include "platform/global_input.h"
#include "platform/x11/x11_connection.h"

namespace pelko::platform {

// The step of a wheel button (4 to 7) as a scroll event without phase; none for other buttons.
std::optional<ScrollEvent> wheelStepEvent(uint32_t button);

class X11GlobalInput final : public GlobalInput {
public:

    // Without XInput 2 the monitors stay silent (and it says so); the pointer still answers.
    explicit X11GlobalInput(X11Connection& connection);

    Point mouseLocation() const override;
    uint32_t pressedMouseButtons() const override;

private:
    void handle(xcb_generic_event_t* event);
    bool naturalScrolling(uint16_t device);

    X11Connection& connection_;
    std::optional<Point> beyondX_;
    // A leave waits a turn: the enter on another of the program's windows that follows it
    // (the pointer moving from a menu onto the notch) means X still sees the pointer.
    std::optional<std::optional<Point>> leaving_;
    uint8_t xiOpcode_ = 0;
    ScrollPhases phases_;
    bool movePosted_ = false;
    std::map<uint16_t, bool> natural_;
    Subscription events_, left_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace pelko::platform
