/*
 * Loads the server's keymap into keys_ and translates core key events with it. The constructor
 * sets up XKB, loads the map and subscribes to change events, upon which handle() loads it again.
 * If XKB is missing, device_ stays -1 and xkbEvent_ stays 0, which makes load() and handle() do
 * nothing.
 */
#include "platform/x11/x11_keyboard.h"

// The word is a C++ keyword, so the C header would not compile as it is. The macro is removed
// right after it, before headers that need the real keyword.
#define explicit explicit_  // xkb.h names a field "explicit"
#include <xcb/xkb.h>
#undef explicit
#include <xkbcommon/xkbcommon-x11.h>
#include <xkbcommon/xkbcommon.h>

#include "platform/keys.h"
#include "platform/system_log.h"

namespace pelko::platform {

X11Keyboard::X11Keyboard(X11Connection& connection) : connection_(connection) {
    uint8_t firstEvent = 0;
    if (!xkb_x11_setup_xkb_extension(connection.raw(), XKB_X11_MIN_MAJOR_XKB_VERSION, XKB_X11_MIN_MINOR_XKB_VERSION,
                                     XKB_X11_SETUP_XKB_EXTENSION_NO_FLAGS, nullptr, nullptr, &firstEvent, nullptr)) {
        platformNotice("The X server lacks XKB: typed keys give no text");
        return;
    }
    xkbEvent_ = firstEvent;
    device_ = xkb_x11_get_core_keyboard_device_id(connection.raw());
    load();
    // A new layout or keyboard brings a new keymap.
    const uint16_t wanted = XCB_XKB_EVENT_TYPE_NEW_KEYBOARD_NOTIFY | XCB_XKB_EVENT_TYPE_MAP_NOTIFY;
    xcb_xkb_select_events(connection.raw(), uint16_t(device_), wanted, 0, wanted, 0xFF, 0xFF, nullptr);
    events_ = connection.events.subscribe([this](xcb_generic_event_t* e) { handle(e); });
    connection.flush();
}

X11Keyboard::~X11Keyboard() {
    events_.cancel();
}

// Asks the server for the keymap and its present state. If either fails, keys_ keeps what it had
// before.
void X11Keyboard::load() {
    if (!keys_.context() || device_ < 0) return;
    auto* keymap =
        xkb_x11_keymap_new_from_device(keys_.context(), connection_.raw(), device_, XKB_KEYMAP_COMPILE_NO_FLAGS);
    if (!keymap) return;
    auto* state = xkb_x11_state_new_from_device(keymap, connection_.raw(), device_);
    connection_.scheduleDispatch();
    if (!state) {
        // The keymap has not been handed to keys_ yet, so it must be released here; after
        // setKeymap it is no longer this method's to release.
        xkb_keymap_unref(keymap);
        return;
    }
    keys_.setKeymap(keymap, state);
}

void X11Keyboard::handle(xcb_generic_event_t* e) {
    if (!xkbEvent_ || (e->response_type & ~0x80) != xkbEvent_) return;
    // Every XKB event shares one code; the kind is its second byte.
    uint8_t kind = reinterpret_cast<const uint8_t*>(e)[1];
    if (kind == XCB_XKB_NEW_KEYBOARD_NOTIFY || kind == XCB_XKB_MAP_NOTIFY) load();
}

KeyEvent X11Keyboard::translate(bool down, xcb_keycode_t keycode, uint16_t state) {
    uint32_t modifiers = 0;
    // Control is reported as command and the Mod4 key as control, so shortcuts written for command
    // answer to Control.
    if (state & XCB_MOD_MASK_CONTROL) modifiers |= KeyModifiers::command;
    if (state & XCB_MOD_MASK_SHIFT) modifiers |= KeyModifiers::shift;
    if (state & XCB_MOD_MASK_1) modifiers |= KeyModifiers::option;
    if (state & XCB_MOD_MASK_4) modifiers |= KeyModifiers::control;
    // The event carries the modifiers and the group in effect; no need to follow XKB's own state.
    if (keys_.state()) xkb_state_update_mask(keys_.state(), state & 0xFF, 0, 0, 0, 0, (state >> 13) & 3);
    return keys_.translate(down, keycode, modifiers);
}

xcb_keycode_t X11Keyboard::keycodeFor(uint32_t keysym) const {
    return xcb_keycode_t(keys_.keycodeFor(keysym));
}

}  // namespace pelko::platform
