// Turns the X server's key codes into key symbols and text with the server's own keymap
// (XKB, through xkbcommon, with the compose rules of XkbKeys), and follows keymap changes.
#pragma once

#include <xcb/xcb.h>

#include "platform/linux/xkb_keys.h"
#include "platform/panel_window.h"
#include "platform/x11/x11_connection.h"

namespace pelko::platform {

class X11Keyboard {
public:
    explicit X11Keyboard(X11Connection& connection);
    ~X11Keyboard();
    X11Keyboard(const X11Keyboard&) = delete;
    X11Keyboard& operator=(const X11Keyboard&) = delete;

    bool isAvailable() const { return keys_.isAvailable(); }
    // Whether a compose table was found for the locale.
    bool composes() const { return keys_.composes(); }
    // A key event of the core protocol, translated. A key pressed in the middle of a compose
    // sequence types nothing and names no key; the sequence's last key types its character.
    KeyEvent translate(bool down, xcb_keycode_t keycode, uint16_t state);
    // The first key code that types the symbol without modifiers (tests press keys by it).
    xcb_keycode_t keycodeFor(uint32_t keysym) const;

private:
    void load();
    void handle(xcb_generic_event_t* event);

    X11Connection& connection_;
    XkbKeys keys_;
    int32_t device_ = -1;
    uint8_t xkbEvent_ = 0;
    Subscription events_;
};

}  // namespace pelko::platform
