/*
 * Decides for each event from the tap whether it passes on or is swallowed, and turns swallowed
 * presses into steps of the volume or brightness monitor. start() installs the tap or leaves
 * subscriptions in waiting_ that try again; installTap() then fills bag_ with those that keep the
 * taken keys up to date. The taken keys and handle() both rest on shouldHandle(), so they agree
 * once a posted update has run. Work posted to the loop can outlast this object, so it checks a
 * weak pointer to alive_ before touching any member.
 */
#include "media/media_key_interceptor.h"

#include "core/settings.h"
#include "platform/accessibility.h"

namespace pelko {

using platform::TapEvent;

MediaKeyInterceptor::MediaKeyInterceptor(VolumeMonitor& volume, BrightnessMonitor& brightness, Settings& settings)
    : MediaKeyInterceptor(volume, brightness, settings, platform::EventTap::shared(), platform::RunLoop::main()) {}

MediaKeyInterceptor::MediaKeyInterceptor(VolumeMonitor& volume, BrightnessMonitor& brightness, Settings& settings,
                                         platform::EventTap& tap, platform::RunLoop& loop)
    : volume_(volume), brightness_(brightness), settings_(settings), tap_(tap), loop_(loop) {}

MediaKeyInterceptor::~MediaKeyInterceptor() {
    alive_.reset();  // the tap's handler then passes everything
    // The tap is only referred to here and lives on, so the keys it holds are given back.
    if (installed_) tap_.setTakenKeys({});
}

void MediaKeyInterceptor::start() {
    installTapIfAllowed();
    if (installed_) return;
    // What could let the tap in: the user's grant, or either setting switched on (told before
    // it is stored, so looked at on the next turn).
    auto retry = [this] {
        std::weak_ptr<bool> alive = alive_;
        loop_.post([this, alive] {
            // Several retries can be queued at once; those that run after the tap is in stop here.
            if (!alive.lock() || installed_) return;
            installTapIfAllowed();
            // The subscriptions go on a later turn, so isWaiting() can still be true just after
            // isInstalled() becomes true.
            if (installed_)
                loop_.post([this, alive] {
                    if (alive.lock()) waiting_.clear();
                });
        });
    };
    waiting_ += platform::accessibilityGranted().subscribe(retry);
    waiting_ += settings_.hideSystemPopups.sinkChanges([retry](const bool&) { retry(); });
    waiting_ += settings_.spotlightFromNotch.sinkChanges([retry](const bool&) { retry(); });
}

bool MediaKeyInterceptor::wanted() const {
    return settings_.hideSystemPopups.get() || settings_.spotlightFromNotch.get();
}

void MediaKeyInterceptor::installTapIfAllowed() {
    if (!installed_ && wanted() && platform::isProcessTrustedForAccessibility()) installTap();
}

void MediaKeyInterceptor::installTap() {
    if (installed_) return;
    std::weak_ptr<bool> alive = alive_;
    // A refused install leaves installed_ false and nothing subscribed, so a later retry starts
    // afresh.
    if (!tap_.install([this, alive](const TapEvent& e) { return alive.lock() ? handle(e) : true; })) return;
    installed_ = true;
    // A grab cannot pass a key on: the tap takes exactly the keys that would be handled, and
    // follows every change of what decides that.
    auto later = [this] {
        if (updatePosted_) return;
        // However many changes come in one turn, one update is queued. The flag drops before the
        // update runs, so a change made during it queues another. Waiting a turn also lets a
        // setting be stored before it is read.
        updatePosted_ = true;
        std::weak_ptr<bool> alive = alive_;
        loop_.post([this, alive] {
            if (!alive.lock()) return;
            updatePosted_ = false;
            updateTakenKeys();
        });
    };
    bag_ += settings_.hideSystemPopups.sinkChanges([later](const bool&) { later(); });
    bag_ += settings_.showVolumeHUD.sinkChanges([later](const bool&) { later(); });
    bag_ += settings_.showBrightnessHUD.sinkChanges([later](const bool&) { later(); });
    bag_ += volume_.objectWillChange.subscribe(later);
    bag_ += brightness_.objectWillChange.subscribe(later);
    updateTakenKeys();
}

// The set names keys without modifiers, so it is worked out for a plain press; handle() asks again
// with the flags of the real event.
void MediaKeyInterceptor::updateTakenKeys() {
    std::set<Key> keys;
    for (auto k : {Key::volumeUp, Key::volumeDown, Key::mute, Key::brightnessUp, Key::brightnessDown})
        if (shouldHandle(k, 0)) keys.insert(k);
    tap_.setTakenKeys(keys);
}

bool MediaKeyInterceptor::handle(const TapEvent& e) {
    if (e.type == TapEvent::tapDisabledByTimeout || e.type == TapEvent::tapDisabledByUserInput) return true;
    Key key{};
    bool pressed = false;
    constexpr uint64_t modifiers = TapEvent::shift | TapEvent::control | TapEvent::option | TapEvent::command;
    // Masking with the four modifiers ignores other flags but rules out Command with Shift,
    // Control or Option. Repeats are left out, so holding the keys down tells once.
    if (e.type == TapEvent::keyDown && e.keyCode == TapEvent::spaceKeyCode && !e.isRepeat &&
        (e.flags & modifiers) == TapEvent::command) {
        std::weak_ptr<bool> alive = alive_;
        loop_.post([this, alive] {
            if (alive.lock() && onSpotlightKey) onSpotlightKey();
        });
        return true;
    }
    if (e.type == TapEvent::keyDown || e.type == TapEvent::keyUp) {
        if (e.keyCode == TapEvent::brightnessUpKeyCode)
            key = Key::brightnessUp;
        else if (e.keyCode == TapEvent::brightnessDownKeyCode)
            key = Key::brightnessDown;
        else
            return true;
        pressed = e.type == TapEvent::keyDown;
    } else if (e.type == TapEvent::systemDefined) {
        if (e.subtype != TapEvent::mediaKeySubtype) return true;
        // The key number sits in bits 16 to 31 and its state in bits 8 to 15: 0x00100a00 gives
        // number 16 and state 10.
        int number = int((e.data1 >> 16) & 0xffff);
        int state = int((e.data1 >> 8) & 0xff);
        switch (number) {
            case TapEvent::volumeUpKey:
                key = Key::volumeUp;
                break;
            case TapEvent::volumeDownKey:
                key = Key::volumeDown;
                break;
            case TapEvent::brightnessUpKey:
                key = Key::brightnessUp;
                break;
            case TapEvent::brightnessDownKey:
                key = Key::brightnessDown;
                break;
            case TapEvent::muteKey:
                key = Key::mute;
                break;
            default:
                return true;
        }
        pressed = state == TapEvent::keyPressed;
    } else {
        return true;
    }
    if (!shouldHandle(key, e.flags)) return true;
    if (!pressed) return false;  // the release of a taken key goes with it, doing nothing
    double now = loop_.uptime();
    // The gap runs from the last press that acted, since a dropped one does not move lastPress_:
    // after a press at 0 s, one at 0.015 s is dropped and one at 0.025 s acts. Another key acts at
    // once.
    if (lastPress_ && lastPress_->first == key && now - lastPress_->second < repeatGap) return false;
    lastPress_ = {key, now};
    bool fine = (e.flags & TapEvent::shift) && (e.flags & TapEvent::option);
    // From 0.5, a plain step up gives 0.5625, and a fine one after it 0.578125.
    float step = fine ? 1 / 64.f : 1 / 16.f;
    switch (key) {
        case Key::volumeUp:
            volume_.step(step);
            break;
        case Key::volumeDown:
            volume_.step(-step);
            break;
        case Key::mute:
            volume_.toggleMute();
            break;
        case Key::brightnessUp:
            brightness_.step(step);
            break;
        case Key::brightnessDown:
            brightness_.step(-step);
            break;
    }
    return false;
}

bool MediaKeyInterceptor::shouldHandle(Key key, uint64_t flags) const {
    // Option alone leaves the key to the desktop; together with Shift it asks for the fine step.
    if ((flags & TapEvent::option) && !(flags & TapEvent::shift)) return false;
    if (!settings_.hideSystemPopups.get()) return false;
    switch (key) {
        case Key::volumeUp:
        case Key::volumeDown:
        case Key::mute:
            return settings_.showVolumeHUD.get() && volume_.isSettable();
        case Key::brightnessUp:
        case Key::brightnessDown:
            return settings_.showBrightnessHUD.get() && brightness_.setBrightness && brightness_.builtInDisplay();
    }
    return false;
}

}  // namespace pelko
