// Turns the X server's key codes into key symbols and text with the server's own keymap
// (XKB, through xkbcommon), and follows keymap changes. Dead keys and the Compose key work
// through the compose table of the user's locale (LC_ALL, LC_CTYPE, LANG), so a sequence
// types its one character at its last key. Control is the Linux form of the command key for
// shortcuts; a key held with it types no text.
#pragma once

#include <xcb/xcb.h>

#include "platform/panel_window.h"
#include "platform/x11/x11_connection.h"

struct xkb_context;
struct xkb_keymap;
struct xkb_state;
struct xkb_compose_table;
struct xkb_compose_state;

namespace pelko::platform {

class X11Keyboard {
public:
    explicit X11Keyboard(X11Connection& connection);
    ~X11Keyboard();
    X11Keyboard(const X11Keyboard&) = delete;
    X11Keyboard& operator=(const X11Keyboard&) = delete;

    bool isAvailable() const { return state_ != nullptr; }
    // Whether a compose table was found for the locale.
    bool composes() const { return composeState_ != nullptr; }
    // A key event of the core protocol, translated. A key pressed in the middle of a compose
    // sequence types nothing and names no key; the sequence's last key types its character.
    KeyEvent translate(bool down, xcb_keycode_t keycode, uint16_t state);
    // The first key code that types the symbol without modifiers (tests press keys by it).
    xcb_keycode_t keycodeFor(uint32_t keysym) const;

private:
    void load();
    void handle(xcb_generic_event_t* event);

    X11Connection& connection_;
    xkb_context* context_ = nullptr;
    xkb_keymap* keymap_ = nullptr;
    xkb_state* state_ = nullptr;
    xkb_compose_table* compose_ = nullptr;
    xkb_compose_state* composeState_ = nullptr;
    int32_t device_ = -1;
    uint8_t xkbEvent_ = 0;
    Subscription events_;
};

}  // namespace pelko::platform
