// The desktop's key events as the media-key interceptor sees them: an active tap on the
// user's event stream that may swallow what it is given. Events carry the platform's numbers
// that the interceptor classifies (key-down and key-up with a key code, and system-defined
// media-key events whose first data word holds the key and its state).
// On X (platform/x11/x11_event_tap.h) a key can only be taken by a grab made in advance, and a
// grabbed key cannot be passed on: the interceptor names the keys it takes (setTakenKeys),
// only those reach it, and Command-Space is only watched. Tests use the memory form.
#pragma once

#include <cstdint>
#include <functional>
#include <set>
#include <vector>

namespace pelko::platform {

struct TapEvent {
    enum Type : int {
        keyDown = 10,
        keyUp = 11,
        systemDefined = 14,
        tapDisabledByTimeout = -2,
        tapDisabledByUserInput = -3,
    };
    int type = keyDown;
    uint16_t keyCode = 0;
    bool isRepeat = false;
    uint64_t flags = 0;  // the modifier bits below
    int subtype = 0;     // of a system-defined event: 8 for the media keys
    int64_t data1 = 0;   // of a system-defined event: key number in bits 16-31, state in 8-15
    bool operator==(const TapEvent&) const = default;

    static constexpr uint64_t shift = 0x20000, control = 0x40000, option = 0x80000, command = 0x100000;
    static constexpr int mediaKeySubtype = 8;
    static constexpr int keyPressed = 0xA, keyReleased = 0xB;
    static constexpr uint16_t spaceKeyCode = 49, brightnessUpKeyCode = 144, brightnessDownKeyCode = 145;
    // Media-key numbers.
    static constexpr int volumeUpKey = 0, volumeDownKey = 1, brightnessUpKey = 2, brightnessDownKey = 3, muteKey = 7;

    static TapEvent mediaKey(int key, bool pressed, uint64_t flags = 0) {
        TapEvent e;
        e.type = systemDefined;
        e.subtype = mediaKeySubtype;
        e.data1 = int64_t(key) << 16 | int64_t(pressed ? keyPressed : keyReleased) << 8;
        e.flags = flags;
        return e;
    }
};

// The keys the interceptor can take over, in the interceptor's order.
enum class MediaKey { volumeUp, volumeDown, mute, brightnessUp, brightnessDown };

class EventTap {
public:
    virtual ~EventTap() = default;
    // The handler answers true to pass the event on, false to swallow it. False when no tap
    // could be made (the caller tries again later).
    virtual bool install(std::function<bool(const TapEvent&)> handler) = 0;
    virtual bool isInstalled() const = 0;
    // The keys the handler will take, so a tap that must take them in advance does so.
    virtual void setTakenKeys(const std::set<MediaKey>& keys) = 0;

    static EventTap& shared();
    static void setShared(EventTap* tap);
};

// A tap that tests feed: deliver() gives an event to the handler and tells what it answered.
class MemoryEventTap final : public EventTap {
public:
    bool canInstall = true;
    std::set<MediaKey> taken;
    int installs = 0;

    bool install(std::function<bool(const TapEvent&)> handler) override {
        if (!canInstall) return false;
        ++installs;
        handler_ = std::move(handler);
        return true;
    }
    bool isInstalled() const override { return static_cast<bool>(handler_); }
    void setTakenKeys(const std::set<MediaKey>& keys) override { taken = keys; }
    // True: passed on; false: swallowed. Without a tap every event passes.
    bool deliver(const TapEvent& e) { return handler_ ? handler_(e) : true; }

private:
    std::function<bool(const TapEvent&)> handler_;
};

}  // namespace pelko::platform
