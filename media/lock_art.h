// The lock-screen cover: while the screen is locked and music plays, a full-screen picture of
// the track with a clock and its controls, on the lock-screen layer; put aside by a key, a
// click outside the controls or its account button, after which a small player takes its
// place until the cover is brought back. While it shows music it keeps the display lit
// (on battery only until the cover and the input have both been quiet for ten minutes).
// Clicks and keys are found by polling the pointer's buttons and the input idle times on a
// timer that runs fast only while the cover is up.
// Linux has no window layer above the screen locker (LockScreenLayer::make() gives none), so
// the running program never calls locked(); tests and the pictures use an in-memory layer.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "media/lock_screen_layer.h"
#include "media/lock_sheet.h"
#include "media/now_playing.h"
#include "media/screen_light.h"
#include "media/sharp_art.h"
#include "monitors/battery_monitor.h"
#include "monitors/volume_monitor.h"
#include "platform/geometry.h"
#include "platform/panel_window.h"
#include "platform/run_loop.h"

namespace pelko {

class LockArt {
public:
    // What the cover reads of the notch (the view model owns it all).
    struct Notch {
        NowPlaying& nowPlaying;
        VolumeMonitor& volume;
        BatteryMonitor& battery;
        std::function<bool()> isOpen;
        std::function<double()> topInset;
        std::function<Size()> size;
    };

    LockArt(platform::RunLoop& loop, Notch notch);
    ~LockArt();
    LockArt(const LockArt&) = delete;
    LockArt& operator=(const LockArt&) = delete;

    // The screen (global points) locked, with the layer that lies above the lock screen.
    void locked(Rect screen, LockScreenLayer& layer);
    void unlocked();

    LockSheet sheet;
    ScreenLight light;
    SharpArt sharp;

    // The locked screen; none while unlocked (or when the lock was not taken up).
    std::optional<Rect> screen() const { return layer_ ? std::optional<Rect>(screen_) : std::nullopt; }
    platform::PanelWindow* coverPanel() const;
    platform::PanelWindow* playerPanel() const;
    bool isAside() const { return isAside_; }
    // The pace timer's interval; none while it is stopped.
    std::optional<double> tickInterval() const {
        return timer_.isActive() ? std::optional<double>(interval_) : std::nullopt;
    }

    static constexpr double pauseLimit = 30;   // seconds paused before the cover goes
    static constexpr double quietLimit = 600;  // on battery: the light's ten minutes
    static constexpr double fastTick = 0.05, slowTick = 1;

private:
    class Panel;

    void update();
    void pace();
    void watch();
    void putAside(const std::string& reason);
    void showCover();
    void showPlayer();
    void closePanels();
    void lightOff();
    std::weak_ptr<int> life() const { return life_; }

    platform::RunLoop& loop_;
    Notch notch_;
    std::unique_ptr<Panel> cover_, player_;
    SubscriptionBag bag_;
    LockScreenLayer* layer_ = nullptr;
    Rect screen_;
    std::optional<Date> pausedAt_;
    Date shownAt_ = -1e300;
    bool mouseWasDown_ = false;
    Date lightCheckedAt_ = -1e300;
    platform::Cancellable timer_, closeLater_;
    double interval_ = 0;
    bool isAside_ = false;
    std::shared_ptr<int> life_ = std::make_shared<int>(0);
};

}  // namespace pelko
