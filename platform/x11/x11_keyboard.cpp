#include "platform/x11/x11_keyboard.h"

#define explicit explicit_  // xkb.h names a field "explicit"
#include <xcb/xkb.h>
#undef explicit
#include <xkbcommon/xkbcommon-compose.h>
#include <xkbcommon/xkbcommon-x11.h>
#include <xkbcommon/xkbcommon.h>

#include <cstdlib>
#include <string>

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
    context_ = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
    device_ = xkb_x11_get_core_keyboard_device_id(connection.raw());
    load();
    // The locale's compose table, as the C library would pick the locale. The program works in
    // UTF-8 whatever the locale's own encoding, so the table is that language's UTF-8 one.
    std::string locale = "C";
    for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"})
        if (const char* v = std::getenv(name); v && *v) {
            locale = v;
            break;
        }
    locale = locale.substr(0, locale.find_first_of(".@"));
    if (locale == "POSIX") locale = "C";
    locale += ".UTF-8";
    compose_ = xkb_compose_table_new_from_locale(context_, locale.c_str(), XKB_COMPOSE_COMPILE_NO_FLAGS);
    if (compose_)
        composeState_ = xkb_compose_state_new(compose_, XKB_COMPOSE_STATE_NO_FLAGS);
    else
        platformNotice("No compose table for the locale " + locale + ": dead keys and Compose type nothing");
    // A new layout or keyboard brings a new keymap.
    const uint16_t wanted = XCB_XKB_EVENT_TYPE_NEW_KEYBOARD_NOTIFY | XCB_XKB_EVENT_TYPE_MAP_NOTIFY;
    xcb_xkb_select_events(connection.raw(), uint16_t(device_), wanted, 0, wanted, 0xFF, 0xFF, nullptr);
    events_ = connection.events.subscribe([this](xcb_generic_event_t* e) { handle(e); });
    connection.flush();
}

X11Keyboard::~X11Keyboard() {
    events_.cancel();
    if (composeState_) xkb_compose_state_unref(composeState_);
    if (compose_) xkb_compose_table_unref(compose_);
    if (state_) xkb_state_unref(state_);
    if (keymap_) xkb_keymap_unref(keymap_);
    if (context_) xkb_context_unref(context_);
}

void X11Keyboard::load() {
    if (!context_ || device_ < 0) return;
    auto* keymap = xkb_x11_keymap_new_from_device(context_, connection_.raw(), device_, XKB_KEYMAP_COMPILE_NO_FLAGS);
    if (!keymap) return;
    auto* state = xkb_x11_state_new_from_device(keymap, connection_.raw(), device_);
    connection_.scheduleDispatch();
    if (!state) {
        xkb_keymap_unref(keymap);
        return;
    }
    if (state_) xkb_state_unref(state_);
    if (keymap_) xkb_keymap_unref(keymap_);
    keymap_ = keymap;
    state_ = state;
}

void X11Keyboard::handle(xcb_generic_event_t* e) {
    if (!xkbEvent_ || (e->response_type & ~0x80) != xkbEvent_) return;
    // Every XKB event shares one code; the kind is its second byte.
    uint8_t kind = reinterpret_cast<const uint8_t*>(e)[1];
    if (kind == XCB_XKB_NEW_KEYBOARD_NOTIFY || kind == XCB_XKB_MAP_NOTIFY) load();
}

KeyEvent X11Keyboard::translate(bool down, xcb_keycode_t keycode, uint16_t state) {
    KeyEvent event;
    event.down = down;
    event.keycode = keycode;
    if (state & XCB_MOD_MASK_CONTROL) event.modifiers |= KeyModifiers::command;
    if (state & XCB_MOD_MASK_SHIFT) event.modifiers |= KeyModifiers::shift;
    if (state & XCB_MOD_MASK_1) event.modifiers |= KeyModifiers::option;
    if (state & XCB_MOD_MASK_4) event.modifiers |= KeyModifiers::control;
    if (!state_) return event;
    // The event carries the modifiers and the group in effect; no need to follow XKB's own state.
    xkb_state_update_mask(state_, state & 0xFF, 0, 0, 0, 0, (state >> 13) & 3);
    event.keysym = xkb_state_key_get_one_sym(state_, keycode);
    if (event.modifiers & KeyModifiers::command) {
        // Shortcuts name Latin letters: on a layout without them, the first layout's key counts.
        if (event.keysym > 0xFF && !(event.keysym >= 0xFF00 && event.keysym <= 0xFFFF)) {
            const xkb_keysym_t* syms = nullptr;
            if (xkb_keymap_key_get_syms_by_level(keymap_, keycode, 0, 0, &syms) > 0 && syms[0] <= 0xFF)
                event.keysym = syms[0];
        }
        return event;
    }
    char text[64];
    int n = 0;
    if (down && composeState_ && event.keysym != XKB_KEY_NoSymbol) {
        xkb_compose_state_feed(composeState_, event.keysym);
        switch (xkb_compose_state_get_status(composeState_)) {
            case XKB_COMPOSE_COMPOSING:
                // Within a sequence: the key neither types nor moves anything.
                event.keysym = XKB_KEY_NoSymbol;
                return event;
            case XKB_COMPOSE_CANCELLED:
                xkb_compose_state_reset(composeState_);
                event.keysym = XKB_KEY_NoSymbol;
                return event;
            case XKB_COMPOSE_COMPOSED:
                n = xkb_compose_state_get_utf8(composeState_, text, sizeof text);
                event.keysym = xkb_compose_state_get_one_sym(composeState_);
                xkb_compose_state_reset(composeState_);
                break;
            case XKB_COMPOSE_NOTHING:
                n = xkb_state_key_get_utf8(state_, keycode, text, sizeof text);
                break;
        }
    } else {
        n = xkb_state_key_get_utf8(state_, keycode, text, sizeof text);
    }
    if (n > 0 && size_t(n) < sizeof text) {
        std::string typed(text, size_t(n));
        bool printable = true;
        for (unsigned char c : typed) printable = printable && c >= 0x20 && c != 0x7F;
        if (printable) event.text = typed;
    }
    return event;
}

xcb_keycode_t X11Keyboard::keycodeFor(uint32_t keysym) const {
    if (!keymap_) return 0;
    for (xkb_keycode_t k = xkb_keymap_min_keycode(keymap_); k <= xkb_keymap_max_keycode(keymap_); ++k) {
        const xkb_keysym_t* syms = nullptr;
        int n = xkb_keymap_key_get_syms_by_level(keymap_, k, 0, 0, &syms);
        for (int i = 0; i < n; ++i)
            if (syms[i] == keysym) return xcb_keycode_t(k);
    }
    return 0;
}

}  // namespace pelko::platform
