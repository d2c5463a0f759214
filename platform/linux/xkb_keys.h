// Key symbols and typed text from a display server's keymap (xkbcommon), for the X and the
// Wayland keyboards alike. The server hands over the keymap and keeps its state current; dead
// keys and the Compose key work through the compose table of the user's locale (LC_ALL,
// LC_CTYPE, LANG), so a sequence types its one character at its last key. Control is the Linux
// form of the command key for shortcuts; a key held with it types no text.
#pragma once

#include <cstdint>

#include "platform/panel_window.h"

struct xkb_context;
struct xkb_keymap;
struct xkb_state;
struct xkb_compose_table;
struct xkb_compose_state;

namespace pelko::platform {

class XkbKeys {
public:
    XkbKeys();
    ~XkbKeys();
    XkbKeys(const XkbKeys&) = delete;
    XkbKeys& operator=(const XkbKeys&) = delete;

    xkb_context* context() const { return context_; }
    xkb_keymap* keymap() const { return keymap_; }
    xkb_state* state() const { return state_; }
    // Takes the keymap and a state made from it, dropping the ones before.
    void setKeymap(xkb_keymap* keymap, xkb_state* state);
    bool isAvailable() const { return state_ != nullptr; }
    // Whether a compose table was found for the locale.
    bool composes() const { return composeState_ != nullptr; }

    // A key by its keymap code, with the state already holding the modifiers and group in effect
    // and `modifiers` as KeyModifiers bits. A key pressed in the middle of a compose sequence
    // types nothing and names no key; the sequence's last key types its character.
    KeyEvent translate(bool down, uint32_t keycode, uint32_t modifiers);
    // The first key code that types the symbol without modifiers (tests press keys by it).
    uint32_t keycodeFor(uint32_t keysym) const;

private:
    xkb_context* context_ = nullptr;
    xkb_keymap* keymap_ = nullptr;
    xkb_state* state_ = nullptr;
    xkb_compose_table* compose_ = nullptr;
    xkb_compose_state* composeState_ = nullptr;
};

}  // namespace pelko::platform
