// The seat's keyboard on Wayland: the compositor sends its keymap (again whenever it changes,
// as a virtual keyboard brings its own) and the modifiers in effect, and tells which surface
// of the program has the focus. Keys are translated with XkbKeys; a held key repeats at the
// rate the compositor gives, since on Wayland the client repeats keys itself.
#pragma once

#include <cstdint>

#include "platform/linux/xkb_keys.h"
#include "platform/run_loop.h"

struct wl_keyboard;
struct wl_surface;

namespace pelko::platform {

class WaylandConnection;

class WaylandKeyboard {
public:
    explicit WaylandKeyboard(WaylandConnection& connection);
    ~WaylandKeyboard();
    WaylandKeyboard(const WaylandKeyboard&) = delete;
    WaylandKeyboard& operator=(const WaylandKeyboard&) = delete;

    // The seat has (or no longer has) a keyboard.
    void setAvailable(bool available);
    // The surface with the keyboard focus (nullptr: none of the program's).
    wl_surface* focus() const { return focus_; }
    // A surface that goes away loses the focus with no word from the compositor.
    void forget(wl_surface* surface);
    const XkbKeys& keys() const { return keys_; }

private:
    struct Listeners;
    friend struct Listeners;
    void keymap(int fd, uint32_t size);
    void key(uint32_t serial, uint32_t code, bool down);
    void focusOut();
    void repeat();

    WaylandConnection& connection_;
    wl_keyboard* keyboard_ = nullptr;
    XkbKeys keys_;
    wl_surface* focus_ = nullptr;
    uint32_t modifiers_ = 0;  // KeyModifiers bits
    int32_t repeatRate_ = 25, repeatDelay_ = 600;
    uint32_t repeating_ = 0;  // the keymap code of the held key that repeats
    Cancellable repeat_;
};

}  // namespace pelko::platform
