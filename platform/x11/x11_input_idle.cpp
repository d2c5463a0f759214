/*
 * Keeps the loop's uptime at the last input event and at the last key press, and answers idle
 * queries by subtracting them from the present uptime. The constructor selects raw events on the
 * root window, and handle() moves the times forward. Without XInput 2 nothing is subscribed and
 * both queries return a fixed, very long time.
 */
#include "platform/x11/x11_input_idle.h"

#include <xcb/xinput.h>

#include "platform/system_log.h"

namespace pelko::platform {

namespace {
// In seconds, more than thirty years, so any idle threshold in practical use counts as passed.
constexpr double never = 1e9;
}

// Both times start at construction, so before any input the idle time counts from then and not
// from the start of the loop.
X11InputIdle::X11InputIdle(X11Connection& connection)
    : connection_(connection), lastEvent_(connection.loop().uptime()), lastKey_(connection.loop().uptime()) {
    if (!connection.hasInput2()) {
        platformNotice("The X server lacks XInput 2: input idle time is not known");
        return;
    }
    listens_ = true;
    xiOpcode_ = connection.majorOpcode(&xcb_input_id);
    connection.addInput2RootEvents(XCB_INPUT_XI_EVENT_MASK_RAW_MOTION | XCB_INPUT_XI_EVENT_MASK_RAW_BUTTON_PRESS |
                                   XCB_INPUT_XI_EVENT_MASK_RAW_BUTTON_RELEASE | XCB_INPUT_XI_EVENT_MASK_RAW_KEY_PRESS |
                                   XCB_INPUT_XI_EVENT_MASK_RAW_KEY_RELEASE);
    events_ = connection.events.subscribe([this](xcb_generic_event_t* e) { handle(e); });
    connection.flush();
}

double X11InputIdle::secondsSinceLastEvent() const {
    return listens_ ? connection_.loop().uptime() - lastEvent_ : never;
}

double X11InputIdle::secondsSinceLastKeyDown() const {
    return listens_ ? connection_.loop().uptime() - lastKey_ : never;
}

void X11InputIdle::handle(xcb_generic_event_t* e) {
    if ((e->response_type & ~0x80) != XCB_GE_GENERIC) return;
    auto* ge = reinterpret_cast<xcb_ge_generic_event_t*>(e);
    if (ge->extension != xiOpcode_) return;
    switch (ge->event_type) {
        // A press moves both times, a release only the general one. With a press at uptime 10 and
        // its release at 11, a query at 15 gives 5 seconds since the key and 4 since any event.
        case XCB_INPUT_RAW_KEY_PRESS:
            lastKey_ = connection_.loop().uptime();
            [[fallthrough]];
        case XCB_INPUT_RAW_KEY_RELEASE:
        case XCB_INPUT_RAW_MOTION:
        case XCB_INPUT_RAW_BUTTON_PRESS:
        case XCB_INPUT_RAW_BUTTON_RELEASE:
            lastEvent_ = connection_.loop().uptime();
            break;
        default:
            break;
    }
}

}  // namespace pelko::platform
