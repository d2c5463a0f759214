#include "platform/wayland/wayland_global_input.h"

namespace pelko::platform {

WaylandGlobalInput::WaylandGlobalInput(WaylandConnection& connection)
    : connection_(connection), phases_(connection.loop(), [this](const ScrollEvent& e) { scrolled.send(e); }) {
    location_ = pointerAwayFrom({0, 0});
    events_ = connection.pointerEvents.subscribe([this](const WaylandPointerEvent& e) { handle(e); });
}

void WaylandGlobalInput::handle(const WaylandPointerEvent& e) {
    using Kind = WaylandPointerEvent::Kind;
    switch (e.kind) {
        case Kind::enter:
        case Kind::motion:
            over_ = true;
            location_ = e.global;
            // Another program's drag holds the primary button; the pointer back without it
            // (a drop refused ends with no leave) has let go.
            if (e.dragging) {
                buttons_ |= MouseButtons::left;
                dragHeld_ = true;
            } else if (dragHeld_) {
                buttons_ &= ~MouseButtons::left;
                dragHeld_ = false;
            }
            mouseMoved.send(location_);
            break;
        case Kind::leave:
            // The pointer went where the program cannot follow it.
            over_ = false;
            buttons_ = 0;
            dragHeld_ = false;
            location_ = pointerAwayFrom(location_);
            mouseMoved.send(location_);
            break;
        case Kind::button: {
            const uint32_t bit = MouseButtons::bit(e.button);
            buttons_ = e.pressed ? buttons_ | bit : buttons_ & ~bit;
            location_ = e.global;
            (e.pressed ? mouseDown : mouseUp).send(ButtonEvent{e.button, location_});
            break;
        }
        case Kind::scroll:
            scroll(e);
            break;
    }
}

ScrollEvent scrollStep(const WaylandPointerEvent& e, double uptime) {
    ScrollEvent s;
    s.location = e.global;
    s.uptime = uptime;
    // The compositor's positive movement scrolls towards the end of a page; a wheel's steps
    // go as far as on X.
    if (e.steps != 0 && !e.fingers) {
        s.scrollingDeltaY = -e.steps * wheelStep;
    } else {
        s.scrollingDeltaX = -e.dx;
        s.scrollingDeltaY = -e.dy;
    }
    s.hasPreciseScrollingDeltas = e.fingers;
    return s;
}

void WaylandGlobalInput::scroll(const WaylandPointerEvent& e) {
    ScrollEvent s = scrollStep(e, connection_.loop().uptime());
    if (e.fingers) {
        s.isDirectionInvertedFromDevice = natural_;
        if (e.fingersLifted) {
            if (!inGesture_) return;
            inGesture_ = false;
            s.phase = ScrollPhase::ended;
            scrolled.send(s);
            return;
        }
        s.phase = inGesture_ ? ScrollPhase::changed : ScrollPhase::began;
        inGesture_ = true;
        scrolled.send(s);
        return;
    }
    phases_.step(s);
}

}  // namespace pelko::platform
