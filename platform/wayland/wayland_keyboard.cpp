/*
 * Turns wl_keyboard events into key and focus events on the connection, with xkbcommon for the
 * keymap and modifiers. The keymap callback prepares the translation, enter sets the focused
 * surface, and keys are sent to that surface until focusOut. Repeats are made here with a loop
 * timer, since the compositor sends only the rate and delay. Every loss of focus goes through
 * focusOut, which also stops the timer.
 */
#include "platform/wayland/wayland_keyboard.h"

#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>
#include <xkbcommon/xkbcommon.h>

#include "platform/keys.h"
#include "platform/system_log.h"
#include "platform/wayland/wayland_connection.h"

namespace pelko::platform {

struct WaylandKeyboard::Listeners {
    static WaylandKeyboard& of(void* data) { return *static_cast<WaylandKeyboard*>(data); }
    static void keymap(void* data, wl_keyboard*, uint32_t format, int32_t fd, uint32_t size) {
        // The descriptor belongs to the receiver, so it is closed on both paths: here for an
        // unknown format, otherwise in keymap().
        if (format == WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1)
            of(data).keymap(fd, size);
        else
            close(fd);
    }
    static void enter(void* data, wl_keyboard*, uint32_t serial, wl_surface* surface, wl_array*) {
        auto& k = of(data);
        k.focus_ = surface;
        WaylandKeyEvent e;
        e.kind = WaylandKeyEvent::Kind::focusIn;
        e.surface = surface;
        e.serial = serial;
        k.connection_.keyEvents.send(e);
    }
    static void leave(void* data, wl_keyboard*, uint32_t, wl_surface*) { of(data).focusOut(); }
    static void key(void* data, wl_keyboard*, uint32_t serial, uint32_t, uint32_t code, uint32_t state) {
        // XKB key codes are the evdev codes plus 8: the A key comes as 30 and is looked up as 38.
        of(data).key(serial, code + 8, state == WL_KEYBOARD_KEY_STATE_PRESSED);
    }
    static void modifiers(void* data, wl_keyboard*, uint32_t, uint32_t depressed, uint32_t latched, uint32_t locked,
                          uint32_t group) {
        auto& k = of(data);
        auto* state = k.keys_.state();
        // There is no state to update until a keymap has compiled.
        if (!state) return;
        xkb_state_update_mask(state, depressed, latched, locked, 0, 0, group);
        auto active = [&](const char* name) {
            return xkb_state_mod_name_is_active(state, name, XKB_STATE_MODS_EFFECTIVE) > 0;
        };
        // Ctrl is reported as command and the logo key as control. The test above is for more than
        // 0 because xkbcommon returns -1 for a modifier that the keymap lacks.
        k.modifiers_ = (active(XKB_MOD_NAME_CTRL) ? KeyModifiers::command : 0) |
                       (active(XKB_MOD_NAME_SHIFT) ? KeyModifiers::shift : 0) |
                       (active(XKB_MOD_NAME_ALT) ? KeyModifiers::option : 0) |
                       (active(XKB_MOD_NAME_LOGO) ? KeyModifiers::control : 0);
    }
    // The rate is in repeats per second and the delay in milliseconds; a rate of 0 turns repeating
    // off.
    static void repeatInfo(void* data, wl_keyboard*, int32_t rate, int32_t delay) {
        of(data).repeatRate_ = rate;
        of(data).repeatDelay_ = delay;
    }
    static constexpr wl_keyboard_listener listener{keymap, enter, leave, key, modifiers, repeatInfo};
};

WaylandKeyboard::WaylandKeyboard(WaylandConnection& connection) : connection_(connection) {}

WaylandKeyboard::~WaylandKeyboard() {
    // This can still send a focusOut event, so the connection has to outlive the keyboard.
    setAvailable(false);
}

void WaylandKeyboard::setAvailable(bool available) {
    if (available == (keyboard_ != nullptr)) return;
    if (available) {
        keyboard_ = wl_seat_get_keyboard(connection_.seat());
        wl_keyboard_add_listener(keyboard_, &Listeners::listener, this);
        return;
    }
    // Focus ends before the proxy is released, so subscribers hear of it and no repeat timer stays
    // behind.
    focusOut();
    wl_keyboard_release(keyboard_);
    keyboard_ = nullptr;
}

void WaylandKeyboard::keymap(int fd, uint32_t size) {
    void* text = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
    // The mapping stays valid after the descriptor is closed.
    close(fd);
    if (text == MAP_FAILED) {
        platformNotice("The compositor's keymap could not be read: typed keys give no text");
        return;
    }
    auto* keymap = keys_.context() ? xkb_keymap_new_from_string(keys_.context(), static_cast<const char*>(text),
                                                                XKB_KEYMAP_FORMAT_TEXT_V1, XKB_KEYMAP_COMPILE_NO_FLAGS)
                                   : nullptr;
    // The compiled keymap does not refer to the text, so the mapping can go on success and failure
    // alike. A failure leaves the keymap in keys_ as it was.
    munmap(text, size);
    if (!keymap) {
        platformNotice("The compositor's keymap could not be compiled: typed keys give no text");
        return;
    }
    keys_.setKeymap(keymap, xkb_state_new(keymap));
}

void WaylandKeyboard::key(uint32_t serial, uint32_t code, bool down) {
    if (!focus_) return;
    WaylandKeyEvent e;
    e.surface = focus_;
    e.serial = serial;
    e.key = keys_.translate(down, code, modifiers_);
    if (down) {
        connection_.noteInput(serial);
        // A new press ends the repeat of the key before it, even if the new key does not repeat.
        // With A held and B pressed, B repeats, and letting go of A does not stop it because the
        // code no longer matches.
        repeat_.cancel();
        repeating_ = 0;
        if (keys_.keymap() && xkb_keymap_key_repeats(keys_.keymap(), code) && repeatRate_ > 0) {
            repeating_ = code;
            // A delay of 600 becomes 0.6 seconds.
            repeat_ = connection_.loop().schedule(repeatDelay_ / 1000.0, [this] { repeat(); });
        }
    } else if (code == repeating_) {
        repeat_.cancel();
        repeating_ = 0;
    }
    connection_.keyEvents.send(e);
}

void WaylandKeyboard::repeat() {
    if (!focus_ || !repeating_) return;
    WaylandKeyEvent e;
    e.surface = focus_;
    e.key = keys_.translate(true, repeating_, modifiers_);
    // Scheduled before the event is sent, so a subscriber that ends the focus cancels this timer
    // too. A rate of 25 gives 0.04 seconds between repeats.
    repeat_ = connection_.loop().schedule(1.0 / repeatRate_, [this] { repeat(); });
    connection_.keyEvents.send(e);
}

void WaylandKeyboard::focusOut() {
    repeat_.cancel();
    repeating_ = 0;
    if (!focus_) return;
    WaylandKeyEvent e;
    e.kind = WaylandKeyEvent::Kind::focusOut;
    e.surface = focus_;
    // Cleared before the event goes out, so a nested call finds no focus and sends no second
    // event.
    focus_ = nullptr;
    connection_.keyEvents.send(e);
}

// Does nothing unless the surface has the focus. The event it sends still carries the surface's
// pointer.
void WaylandKeyboard::forget(wl_surface* surface) {
    if (focus_ == surface) focusOut();
}

}  // namespace pelko::platform
