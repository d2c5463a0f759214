/*
 * Answers where the pointer is and which buttons are down, and reports movement, presses and
 * scrolling anywhere on the desktop. Raw events pass through handle(), which merges motion, turns
 * wheel buttons into scroll steps for phases_ and sends the other buttons on directly. Raw events
 * are used as triggers only: the location is asked of the server, unless beyondX_ holds a place
 * outside X's sight. Work posted to the loop holds a weak reference to alive_, so it does nothing
 * once the object is gone.
 */
#include "platform/x11/x11_global_input.h"

#include <xcb/xinput.h>

#include <cstdlib>

#include "platform/system_log.h"

namespace pelko::platform {

namespace {

struct PointerState {
    Point location;
    uint32_t buttons = 0;
};

// One round trip gives both place and buttons. If the query fails, the state keeps its defaults,
// with no button down.
PointerState queryPointer(X11Connection& connection) {
    PointerState state;
    auto* c = connection.raw();
    if (auto* r = xcb_query_pointer_reply(c, xcb_query_pointer(c, connection.root()), nullptr)) {
        state.location = connection.geometry().toPoints(r->root_x, r->root_y);
        // X numbers the buttons left, middle, right as 1, 2, 3. The mask also has bits for wheel
        // buttons, which are left out.
        if (r->mask & XCB_BUTTON_MASK_1) state.buttons |= MouseButtons::left;
        if (r->mask & XCB_BUTTON_MASK_2) state.buttons |= MouseButtons::middle;
        if (r->mask & XCB_BUTTON_MASK_3) state.buttons |= MouseButtons::right;
        free(r);
    }
    connection.scheduleDispatch();
    return state;
}

}  // namespace

// Button 5 gives a vertical delta of -wheelStep, while button 8 gives none and is later reported
// as an ordinary press of another button.
std::optional<ScrollEvent> wheelStepEvent(uint32_t button) {
    if (button < 4 || button > 7) return std::nullopt;
    ScrollEvent s;
    if (button == 4) s.scrollingDeltaY = wheelStep;
    if (button == 5) s.scrollingDeltaY = -wheelStep;
    if (button == 6) s.scrollingDeltaX = wheelStep;
    if (button == 7) s.scrollingDeltaX = -wheelStep;
    return s;
}

X11GlobalInput::X11GlobalInput(X11Connection& connection)
    : connection_(connection), phases_(connection.loop(), [this](const ScrollEvent& e) { scrolled.send(e); }) {
    if (!connection.hasInput2()) {
        platformNotice("The X server lacks XInput 2: no global mouse and scroll monitors");
        return;
    }
    xiOpcode_ = connection.majorOpcode(&xcb_input_id);
    connection.addInput2RootEvents(XCB_INPUT_XI_EVENT_MASK_RAW_MOTION | XCB_INPUT_XI_EVENT_MASK_RAW_BUTTON_PRESS |
                                   XCB_INPUT_XI_EVENT_MASK_RAW_BUTTON_RELEASE);
    events_ = connection.events.subscribe([this](xcb_generic_event_t* e) { handle(e); });
    left_ = connection.pointerLeftForWayland.subscribe([this](const std::optional<Point>& where) {
        // The outer optional says that a leave is pending, the inner one whether its place is
        // known.
        leaving_ = where;
        std::weak_ptr<bool> alive = alive_;
        connection_.loop().post([this, alive] {
            // An enter event handled in the meantime has cleared leaving_. After two leaves in one
            // turn, the first task takes the latest place and the second finds nothing to do.
            if (!alive.lock() || !leaving_) return;
            // Without a known place, one is worked out from the last position X still reports.
            beyondX_ = *leaving_ ? **leaving_ : pointerAwayFrom(queryPointer(connection_).location);
            leaving_.reset();
            mouseMoved.send(*beyondX_);
        });
    });
    connection.flush();
}

Point X11GlobalInput::mouseLocation() const {
    if (beyondX_) return *beyondX_;
    return queryPointer(connection_).location;
}

uint32_t X11GlobalInput::pressedMouseButtons() const {
    return queryPointer(connection_).buttons;
}

bool X11GlobalInput::naturalScrolling(uint16_t device) {
    // The answer is kept per device, so wheel steps after the first need no round trip. A missing
    // property or a failed request is kept as not natural.
    if (auto it = natural_.find(device); it != natural_.end()) return it->second;
    bool natural = false;
    xcb_atom_t property = connection_.atom("libinput Natural Scrolling Enabled");
    auto* c = connection_.raw();
    if (property != XCB_ATOM_NONE) {
        auto cookie = xcb_input_xi_get_property(c, device, 0, property, XCB_ATOM_ANY, 0, 1);
        if (auto* r = xcb_input_xi_get_property_reply(c, cookie, nullptr)) {
            // The property's data follows directly after the fixed part of the reply, hence r + 1.
            if (r->format == 8 && r->num_items > 0) natural = *reinterpret_cast<const uint8_t*>(r + 1) != 0;
            free(r);
        }
        connection_.scheduleDispatch();
    }
    natural_[device] = natural;
    return natural;
}

void X11GlobalInput::handle(xcb_generic_event_t* e) {
    if ((e->response_type & ~0x80) == XCB_ENTER_NOTIFY) {
        // Onto one of the program's windows: X sees the pointer.
        leaving_.reset();
        beyondX_.reset();
        return;
    }
    if ((e->response_type & ~0x80) != XCB_GE_GENERIC) return;
    auto* ge = reinterpret_cast<xcb_ge_generic_event_t*>(e);
    // Extensions share the generic event code; only the major opcode tells XInput events from
    // those of others.
    if (ge->extension != xiOpcode_) return;
    switch (ge->event_type) {
        case XCB_INPUT_RAW_MOTION: {
            beyondX_.reset();  // X sees the pointer again
            // Raw motion comes far more often than anyone needs it: one report per loop turn.
            if (movePosted_) break;
            movePosted_ = true;
            std::weak_ptr<bool> alive = alive_;
            connection_.loop().post([this, alive] {
                if (!alive.lock()) return;
                // Cleared before sending, so motion from here on posts a new report. Three motions
                // before this task runs give one report, with the location as it is now.
                movePosted_ = false;
                mouseMoved.send(mouseLocation());
            });
            break;
        }
        case XCB_INPUT_RAW_BUTTON_PRESS:
        case XCB_INPUT_RAW_BUTTON_RELEASE: {
            beyondX_.reset();
            auto* b = reinterpret_cast<xcb_input_raw_button_press_event_t*>(e);
            bool press = ge->event_type == XCB_INPUT_RAW_BUTTON_PRESS;
            uint32_t button = b->detail;
            if (auto step = wheelStepEvent(button)) {
                // X sends a press and a release for each wheel step; counting both would scroll
                // twice.
                if (!press) break;
                ScrollEvent s = *step;
                // The setting belongs to the physical device, which is sourceid.
                s.isDirectionInvertedFromDevice = naturalScrolling(b->sourceid);
                s.location = mouseLocation();
                s.uptime = connection_.loop().uptime();
                // phases_ passes its events to scrolled through the callback given in the
                // constructor.
                phases_.step(s);
                break;
            }
            ButtonEvent event;
            event.button = button == 1   ? MouseButton::left
                           : button == 2 ? MouseButton::middle
                           : button == 3 ? MouseButton::right
                                         : MouseButton::other;
            event.location = mouseLocation();
            (press ? mouseDown : mouseUp).send(event);
            break;
        }
        default:
            break;
    }
}

}  // namespace pelko::platform
