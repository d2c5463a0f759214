/*
 * Feeds one handler from two sources. The wanted media keys are grabbed on the root window, so
 * their presses and releases arrive as core key events and are matched against grabbed_; the space
 * bar is only watched, through raw XInput 2 key presses. The handler comes from install; until
 * then grabbed keys are taken but reported to nobody. Keys whose grab failed are remembered in
 * refused_, so a repeated request does not try them again.
 */
#include "platform/x11/x11_event_tap.h"

#include <xcb/xinput.h>

#include <cstdlib>
#include <vector>

#include "platform/system_log.h"

namespace pelko::platform {

namespace {

constexpr uint32_t spaceKeysym = 0x20;
// X itself fixes Shift, Lock and Control; Mod1 as Alt, Mod2 as Num Lock and Mod4 as Super are the
// usual mapping, taken here as given.
constexpr uint16_t shiftMask = XCB_MOD_MASK_SHIFT, lockMask = XCB_MOD_MASK_LOCK, controlMask = XCB_MOD_MASK_CONTROL,
                   altMask = XCB_MOD_MASK_1, numLockMask = XCB_MOD_MASK_2, superMask = XCB_MOD_MASK_4;

// Every modifier combination a key is grabbed with: Shift, Control, Alt and Super in any mix
// but Alt without Shift, each also with Caps Lock and Num Lock on.
std::vector<uint16_t> grabbedModifiers() {
    std::vector<uint16_t> out;
    for (int bits = 0; bits < 16; ++bits) {
        uint16_t mods = (bits & 1 ? shiftMask : 0) | (bits & 2 ? controlMask : 0) | (bits & 4 ? altMask : 0) |
                        (bits & 8 ? superMask : 0);
        // Of the 16 mixes 4 have Alt without Shift, such as bits 4 and 6; the 12 left, each with 4
        // lock states, make 48 grabs a key.
        if ((mods & altMask) && !(mods & shiftMask)) continue;
        // A passive grab matches the exact modifier state, so with Num Lock on, a grab made
        // without it would miss the key.
        for (uint16_t locks : {uint16_t(0), lockMask, numLockMask, uint16_t(lockMask | numLockMask)})
            out.push_back(mods | locks);
    }
    return out;
}

int mediaKeyNumber(MediaKey key) {
    switch (key) {
        case MediaKey::volumeUp:
            return TapEvent::volumeUpKey;
        case MediaKey::volumeDown:
            return TapEvent::volumeDownKey;
        case MediaKey::mute:
            return TapEvent::muteKey;
        case MediaKey::brightnessUp:
            return TapEvent::brightnessUpKey;
        case MediaKey::brightnessDown:
            return TapEvent::brightnessDownKey;
    }
    return -1;
}

const char* keyName(MediaKey key) {
    switch (key) {
        case MediaKey::volumeUp:
            return "XF86AudioRaiseVolume";
        case MediaKey::volumeDown:
            return "XF86AudioLowerVolume";
        case MediaKey::mute:
            return "XF86AudioMute";
        case MediaKey::brightnessUp:
            return "XF86MonBrightnessUp";
        case MediaKey::brightnessDown:
            return "XF86MonBrightnessDown";
    }
    return "";
}

constexpr MediaKey allKeys[] = {MediaKey::volumeUp, MediaKey::volumeDown, MediaKey::mute, MediaKey::brightnessUp,
                                MediaKey::brightnessDown};

}  // namespace

uint32_t X11EventTap::keysym(MediaKey key) {
    switch (key) {
        case MediaKey::volumeUp:
            return 0x1008FF13;
        case MediaKey::volumeDown:
            return 0x1008FF11;
        case MediaKey::mute:
            return 0x1008FF12;
        case MediaKey::brightnessUp:
            return 0x1008FF02;
        case MediaKey::brightnessDown:
            return 0x1008FF03;
    }
    return 0;
}

X11EventTap::X11EventTap(X11Connection& connection, const X11Keyboard& keyboard)
    : connection_(connection), keyboard_(keyboard) {}

X11EventTap::~X11EventTap() {
    // Walks a copy, because ungrab erases from grabbed_.
    for (auto k : std::set<MediaKey>(grabbed_)) ungrab(k);
    connection_.flush();
}

bool X11EventTap::install(std::function<bool(const TapEvent&)> handler) {
    handler_ = std::move(handler);
    // A second install only swaps the handler; the root events and the subscription are set up
    // once.
    if (!events_.isActive()) {
        // Without XInput 2 xiOpcode_ stays 0, which makes handle skip raw events; the media keys
        // still work.
        if (connection_.hasInput2()) {
            xiOpcode_ = connection_.majorOpcode(&xcb_input_id);
            connection_.addInput2RootEvents(XCB_INPUT_XI_EVENT_MASK_RAW_KEY_PRESS);
        } else {
            platformNotice("The X server lacks XInput 2: Super+Space is not seen");
        }
        events_ = connection_.events.subscribe([this](xcb_generic_event_t* e) { handle(e); });
        connection_.flush();
    }
    return true;
}

// Only the differences from the last call are grabbed or let go. A refused mute is not retried
// while mute stays in the set; a call without it and then one with it tries again.
void X11EventTap::setTakenKeys(const std::set<MediaKey>& keys) {
    for (auto k : allKeys) {
        bool want = keys.contains(k);
        if (!want && grabbed_.contains(k)) ungrab(k);
        // A key another client holds is not asked for again until it is let go of and wanted anew.
        if (!want) refused_.erase(k);
        if (want && !grabbed_.contains(k) && !refused_.contains(k)) {
            if (grab(k))
                grabbed_.insert(k);
            else
                refused_.insert(k);
        }
    }
    connection_.flush();
}

bool X11EventTap::grab(MediaKey key) {
    auto code = keyboard_.keycodeFor(keysym(key));
    // A key the keyboard lacks counts as a failed grab, so it lands in refused_ too and is not
    // logged again at each call.
    if (!code) {
        platformNotice(std::string("media keys: the keyboard has no ") + keyName(key) + " key");
        return false;
    }
    auto* c = connection_.raw();
    std::vector<xcb_void_cookie_t> cookies;
    for (auto mods : grabbedModifiers())
        cookies.push_back(
            xcb_grab_key_checked(c, 1, connection_.root(), mods, code, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
    bool refused = false;
    // All the grabs are sent before the first wait, so 48 of them do not cost 48 round trips.
    for (auto cookie : cookies)
        if (auto* error = xcb_request_check(c, cookie)) {
            refused = true;
            free(error);
        }
    connection_.scheduleDispatch();
    if (refused) {
        // All or nothing: the combinations that were won are given back, or the key would be ours
        // under some modifiers and the other program's under others. Ungrabbing one that is not
        // held does nothing.
        for (auto mods : grabbedModifiers()) xcb_ungrab_key(c, code, connection_.root(), mods);
        platformNotice(std::string("media keys: another program takes ") + keyName(key) + ": it stays the desktop's");
    }
    return !refused;
}

void X11EventTap::ungrab(MediaKey key) {
    grabbed_.erase(key);
    auto code = keyboard_.keycodeFor(keysym(key));
    if (!code) return;
    for (auto mods : grabbedModifiers()) xcb_ungrab_key(connection_.raw(), code, connection_.root(), mods);
}

uint64_t X11EventTap::flags(uint16_t state) const {
    // Lock and button bits have no flag and drop out: Shift with Num Lock gives shift alone.
    uint64_t f = 0;
    if (state & shiftMask) f |= TapEvent::shift;
    if (state & controlMask) f |= TapEvent::control;
    if (state & altMask) f |= TapEvent::option;
    if (state & superMask) f |= TapEvent::command;
    return f;
}

void X11EventTap::handle(xcb_generic_event_t* e) {
    if (!handler_) return;
    uint8_t type = e->response_type & ~0x80;
    if (type == XCB_KEY_PRESS || type == XCB_KEY_RELEASE) {
        auto* k = reinterpret_cast<xcb_key_press_event_t*>(e);
        for (auto key : grabbed_)
            if (keyboard_.keycodeFor(keysym(key)) == k->detail) {
                // Grabbed: the key is ours whatever the handler says.
                handler_(TapEvent::mediaKey(mediaKeyNumber(key), type == XCB_KEY_PRESS, flags(k->state)));
                // The loop must not go on after the handler: if that calls setTakenKeys, the set
                // being walked changes.
                return;
            }
        return;
    }
    if (type != XCB_GE_GENERIC || !xiOpcode_) return;
    auto* ge = reinterpret_cast<xcb_ge_generic_event_t*>(e);
    // Extensions share the generic event type, so both the opcode and the event's own number must
    // match.
    if (ge->extension != xiOpcode_ || ge->event_type != XCB_INPUT_RAW_KEY_PRESS) return;
    auto* raw = reinterpret_cast<xcb_input_raw_key_press_event_t*>(e);
    if (raw->detail != keyboard_.keycodeFor(spaceKeysym)) return;
    // Raw events carry no modifiers: the server says which are held now.
    uint16_t state = 0;
    auto* c = connection_.raw();
    // If the query fails, the state stays 0 and the press is reported without modifiers.
    if (auto* r = xcb_query_pointer_reply(c, xcb_query_pointer(c, connection_.root()), nullptr)) {
        state = r->mask;
        free(r);
    }
    connection_.scheduleDispatch();
    TapEvent space{TapEvent::keyDown, TapEvent::spaceKeyCode, (raw->flags & XCB_INPUT_KEY_EVENT_FLAGS_KEY_REPEAT) != 0,
                   flags(state)};
    handler_(space);  // watched, never taken
}

}  // namespace pelko::platform
