// The event tap on X. The volume, mute and brightness keys (XF86AudioRaiseVolume,
// XF86AudioLowerVolume, XF86AudioMute, XF86MonBrightnessUp, XF86MonBrightnessDown) are taken
// by passive grabs on the root window, only those the interceptor names and only with the
// modifiers it would act on (not with Alt held without Shift, which the desktop keeps), since
// a grabbed key cannot be passed on. Their presses and releases reach the handler as the
// media-key events it knows. Where another client holds a key's grab already (the desktop's
// settings daemon often does) the grab is refused: that is said once and the key stays the
// desktop's. Command-Space is Super+Space here: it is watched through XInput 2 raw key events,
// never grabbed, with Super standing for Command, Alt for Option.
#pragma once

#include <xcb/xcb.h>

#include <optional>
#include <set>

#include "platform/event_tap.h"
#include "platform/x11/x11_connection.h"
#include "platform/x11/x11_keyboard.h"

namespace pelko::platform {

class X11EventTap final : public EventTap {
public:
    X11EventTap(X11Connection& connection, const X11Keyboard& keyboard);
    ~X11EventTap() override;

    bool install(std::function<bool(const TapEvent&)> handler) override;
    bool isInstalled() const override { return static_cast<bool>(handler_); }
    void setTakenKeys(const std::set<MediaKey>& keys) override;

    // The keys grabbed now, and those another client holds.
    const std::set<MediaKey>& grabbed() const { return grabbed_; }
    const std::set<MediaKey>& heldElsewhere() const { return refused_; }

    static uint32_t keysym(MediaKey key);

private:
    void handle(xcb_generic_event_t* event);
    bool grab(MediaKey key);
    void ungrab(MediaKey key);
    uint64_t flags(uint16_t state) const;

    X11Connection& connection_;
    const X11Keyboard& keyboard_;
    std::function<bool(const TapEvent&)> handler_;
    std::set<MediaKey> grabbed_, refused_;
    uint8_t xiOpcode_ = 0;
    Subscription events_;
};

}  // namespace pelko::platform
