// Takes the keyboard's volume, mute and brightness keys over so the notch's own displays can
// replace the desktop's: it sees them through the event tap, swallows those it acts on (only
// while the settings hide the system's pop-ups and the notch shows its own display for the key,
// and the monitor can act on it), and steps the volume or the brightness itself. It also sees
// Command-Space (Super+Space on Linux), lets it through, and tells onSpotlightKey.
// The tap is installed once the user has granted the accessibility trust and either setting
// asks for it, and stays. It is tried again when the user grants the trust or switches either
// setting on (rather than every 2 s, so that a program waiting for the grant does nothing). On X a key can only be
// taken by a grab, which cannot pass a key on, so the tap is told the keys the interceptor takes whenever the settings
// or the monitors change.
#pragma once

#include <functional>
#include <optional>
#include <utility>

#include "monitors/brightness_monitor.h"
#include "monitors/volume_monitor.h"
#include "platform/event_tap.h"
#include "platform/run_loop.h"

namespace pelko {

class Settings;

class MediaKeyInterceptor {
public:
    using Key = platform::MediaKey;

    // On the program's event tap and main loop.
    MediaKeyInterceptor(VolumeMonitor& volume, BrightnessMonitor& brightness, Settings& settings);
    MediaKeyInterceptor(VolumeMonitor& volume, BrightnessMonitor& brightness, Settings& settings,
                        platform::EventTap& tap, platform::RunLoop& loop);
    ~MediaKeyInterceptor();

    void start();
    bool isInstalled() const { return installed_; }
    bool isWaiting() const { return waiting_.size() > 0; }

    std::function<void()> onSpotlightKey;

    // The tap's handler: true passes the event on, false swallows it.
    bool handle(const platform::TapEvent& event);
    bool shouldHandle(Key key, uint64_t flags) const;

    static constexpr double repeatGap = 0.02;

private:
    bool wanted() const;
    void installTapIfAllowed();
    void installTap();
    void updateTakenKeys();

    VolumeMonitor& volume_;
    BrightnessMonitor& brightness_;
    Settings& settings_;
    platform::EventTap& tap_;
    platform::RunLoop& loop_;
    bool installed_ = false;
    SubscriptionBag waiting_;
    std::optional<std::pair<Key, double>> lastPress_;
    SubscriptionBag bag_;
    bool updatePosted_ = false;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace pelko
