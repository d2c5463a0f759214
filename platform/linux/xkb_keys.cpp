/*
 * Translates raw keycodes into key events with a keysym and, where the key types something, its
 * text. The keymap and state come from setKeymap(); the compose state is built once from the
 * locale and remembers a half-typed sequence between calls to translate(), so presses must arrive
 * in the order they were made. Until a state is set, events carry just the raw code and modifiers.
 */
#include "platform/linux/xkb_keys.h"

#include <xkbcommon/xkbcommon-compose.h>
#include <xkbcommon/xkbcommon.h>

#include <cstdlib>
#include <string>

#include "platform/keys.h"
#include "platform/system_log.h"

namespace pelko::platform {

XkbKeys::XkbKeys() {
    context_ = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
    if (!context_) return;
    // The locale's compose table, as the C library would pick the locale. The program works in
    // UTF-8 whatever the locale's own encoding, so the table is that language's UTF-8 one.
    std::string locale = "C";
    // The first variable that is set and not empty wins. LANG=de_DE.ISO-8859-1 is then cut to
    // de_DE and becomes de_DE.UTF-8.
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
}

XkbKeys::~XkbKeys() {
    // Releases the keymap and state through the same path as a layout change.
    setKeymap(nullptr, nullptr);
    if (composeState_) xkb_compose_state_unref(composeState_);
    if (compose_) xkb_compose_table_unref(compose_);
    if (context_) xkb_context_unref(context_);
}

// Takes over the caller's references without adding its own, so the caller must not release them.
// A compose sequence begun on the old layout is dropped.
void XkbKeys::setKeymap(xkb_keymap* keymap, xkb_state* state) {
    if (state_) xkb_state_unref(state_);
    if (keymap_) xkb_keymap_unref(keymap_);
    keymap_ = keymap;
    state_ = state;
    if (composeState_) xkb_compose_state_reset(composeState_);
}

KeyEvent XkbKeys::translate(bool down, uint32_t keycode, uint32_t modifiers) {
    KeyEvent event;
    event.down = down;
    event.keycode = keycode;
    event.modifiers = modifiers;
    if (!state_) return event;
    event.keysym = xkb_state_key_get_one_sym(state_, keycode);
    // Shortcuts return before the compose step: they carry no text and leave a sequence in
    // progress as it was.
    if (event.modifiers & KeyModifiers::command) {
        // Shortcuts name Latin letters: on a layout without them, the first layout's key counts.
        if (event.keysym > 0xFF && !(event.keysym >= 0xFF00 && event.keysym <= 0xFFFF)) {
            // On a Russian layout the C key gives Cyrillic es, 0x6D3; its first layout gives "c",
            // 0x63, which is used instead. Keysyms from 0xFF00 to 0xFFFF, such as Return, are
            // kept.
            const xkb_keysym_t* syms = nullptr;
            if (xkb_keymap_key_get_syms_by_level(keymap_, keycode, 0, 0, &syms) > 0 && syms[0] <= 0xFF)
                event.keysym = syms[0];
        }
        return event;
    }
    char text[64];
    int n = 0;
    // Only presses are fed; a release would otherwise count as a second key in the sequence.
    if (down && composeState_ && event.keysym != XKB_KEY_NoSymbol) {
        xkb_compose_state_feed(composeState_, event.keysym);
        switch (xkb_compose_state_get_status(composeState_)) {
            case XKB_COMPOSE_COMPOSING:
                // Within a sequence: the key neither types nor moves anything.
                event.keysym = XKB_KEY_NoSymbol;
                return event;
            case XKB_COMPOSE_CANCELLED:
                // The key that breaks a sequence is swallowed too, and the reset lets the next one
                // start afresh.
                xkb_compose_state_reset(composeState_);
                event.keysym = XKB_KEY_NoSymbol;
                return event;
            case XKB_COMPOSE_COMPOSED:
                // Dead acute followed by e arrives here as "é", replacing both the text and the
                // keysym of the last key.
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
    // xkbcommon returns the length the text needs, so 64 or more means it was cut short and is
    // dropped.
    if (n > 0 && size_t(n) < sizeof text) {
        std::string typed(text, size_t(n));
        bool printable = true;
        // Return (0x0D), Escape (0x1B) and Delete (0x7F) yield control characters, which must not
        // be inserted as text. Bytes of multi-byte UTF-8 characters are 0x80 or higher and pass.
        for (unsigned char c : typed) printable = printable && c >= 0x20 && c != 0x7F;
        if (printable) event.text = typed;
    }
    return event;
}

// Searches the first layout without Shift, so "a" is found but "A" usually isn't. The lowest
// matching keycode wins, and 0 means none.
uint32_t XkbKeys::keycodeFor(uint32_t keysym) const {
    if (!keymap_) return 0;
    for (xkb_keycode_t k = xkb_keymap_min_keycode(keymap_); k <= xkb_keymap_max_keycode(keymap_); ++k) {
        const xkb_keysym_t* syms = nullptr;
        int n = xkb_keymap_key_get_syms_by_level(keymap_, k, 0, 0, &syms);
        for (int i = 0; i < n; ++i)
            if (syms[i] == keysym) return k;
    }
    return 0;
}

}  // namespace pelko::platform
