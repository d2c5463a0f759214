// The one object that puts the notch on screen. It owns the view model, the notch panel with
// its hosting view, and the media-key interceptor; it hangs the panel from the top of the
// chosen screen over the camera housing, opens and closes it on hover, click, swipe and file
// drags (a tick loop that runs only while the pointer is near or the notch is busy), follows
// the lock screen, and wires the add-on models' events to the view model's alerts.
//
// Coordinates are global points, origin at the bottom left of the primary screen, y up.
// Everything runs on the main loop; callbacks it hands out do nothing once it is gone.
#pragma once

#include <memory>
#include <optional>

#include "app/notch_hosting_view.h"
#include "app/notch_view_model.h"
#include "core/swipe_tracker.h"
#include "media/lock_art.h"
#include "media/lock_screen_layer.h"
#include "media/media_key_interceptor.h"
#include "moments/where_was_i.h"
#include "platform/global_input.h"
#include "platform/panel_window.h"
#include "platform/run_loop.h"
#include "settings/updater.h"

namespace pelko {

class NotchController {
public:
    static constexpr Size panelSize{760, 340};

    NotchController();
    ~NotchController();
    NotchController(const NotchController&) = delete;
    NotchController& operator=(const NotchController&) = delete;

    NotchViewModel vm;

    // Placement.
    void reposition();

    // Hover, click and the tick loop.
    void open();
    void close();
    bool needsTicking() const;
    double tickInterval() const;
    void startTicking();
    void tick();
    void followPointer();
    Rect notchRect(Size size) const;
    Rect restingRect() const;
    // Where the panel takes the pointer, on a desktop that tells the program of it only over
    // its own windows (WindowSystem::pointerReach()); empty where it is heard everywhere. On
    // Wayland: the open notch grown by 12; the closed one's resting rectangle grown by 12 for
    // swipes (which holds its hover rectangle), each companion's bubble and the alert card.
    // Under Xwayland: the hover strip alone.
    std::vector<Rect> inputRegion() const;
    // Under Xwayland, while closed: a strip just below the desktop's bar (the work area's top
    // edge), as wide as the hover rectangle, where X sees the pointer arrive; the bar itself
    // (a Wayland surface X knows nothing of) keeps its clicks. None elsewhere.
    std::optional<Rect> hoverStrip() const;
    static constexpr double hoverStripHeight = 6;
    std::optional<NotchPresentation> companion(Point p) const;
    bool isOverOwnPopup(Point p) const;
    double hoverDelay() const;
    bool waitsForClick() const;
    bool isDraggingFiles() const;
    // A left press inside one of the program's windows (the local monitor).
    void mouseDownInside(const platform::PanelWindow* window);
    // A left press anywhere (the global monitor; it comes before the window's own).
    void mouseDownAnywhere();

    // Swipes.
    void handleScroll(const platform::ScrollEvent& event);
    void showMirror();
    void hideMirror();

    // Lock screen, the search key, greeting and welcome back.
    void didLock();
    void didUnlock();
    void spotlightKeyPressed();
    void greet();
    void welcomeBack(const WhereWasI::Story& story);
    Updater::Activity activity() const;

    // Read by the application delegate, the tests and the benchmarks.
    platform::PanelWindow& panel() const { return *panel_; }
    platform::PanelWindow* lockPanel() const { return lockPanel_.get(); }
    NotchHostingView& hostingView() const { return *hosting_; }
    LockArt& lockArt();
    bool isTicking() const { return timer_.isActive(); }
    // The open notch's hover loop slows to this once the pointer has rested on it a second;
    // the next move (or press) brings it back to every frame at once.
    static constexpr double restingInterval = 0.25;
    double timerInterval() const { return timerInterval_; }
    double screenTop() const { return screenTop_; }
    double notchMidX() const { return notchMidX_; }
    bool menuIsOpen() const { return menuIsOpen_; }
    const SwipeTracker& swipe() const { return swipe_; }
    MediaKeyInterceptor& mediaKeys() { return mediaKeys_; }

private:
    LockScreenLayer* lockLayer();
    void setIgnoresMouse(bool ignores);
    void updateInputRegion();
    std::vector<Rect> companionBubbles() const;
    void hostEvents(platform::PanelWindow& window, NotchHostingView& hosting);
    void applyTypingRule(bool isOpen, NotchPage page, bool fieldFocused);
    void whenIdleStartTicking();
    // Runs on the next turn of the main loop while this controller lives.
    void later(std::function<void()> task, double seconds = 0);
    std::function<void()> weakly(std::function<void()> work) const;
    Point pointer() const;
    double now() const;

    platform::RunLoop& loop_;
    std::shared_ptr<int> life_ = std::make_shared<int>(0);  // weak handles check it
    std::unique_ptr<platform::PanelWindow> panel_;
    MediaKeyInterceptor mediaKeys_;
    std::unique_ptr<NotchHostingView> hosting_;
    platform::Cancellable timer_;
    double timerInterval_ = 0;
    std::unique_ptr<platform::PanelWindow> lockPanel_;
    std::unique_ptr<NotchHostingView> lockHosting_;
    std::optional<std::unique_ptr<LockScreenLayer>> lockLayer_;  // tried once; may hold none
    std::unique_ptr<LockArt> lockArt_;
    double screenTop_ = 0;
    double notchMidX_ = 0;
    double workAreaTop_ = 0;
    std::optional<double> hoverStart_;
    std::optional<double> leaveStart_;
    // Since when the pointer has stood still with no button held (the hover loop's back-off).
    std::optional<double> stillSince_;
    Point stillAt_;
    void pointerStirred();
    bool menuIsOpen_ = false;
    platform::Cancellable spotlightPlacement_;
    SubscriptionBag bag_;
    SwipeTracker swipe_;
    bool pressBeganInside_ = false;
    int dragCountAtPress_ = 0;
    bool typingOpen_ = false;
    NotchPage typingPage_ = NotchPage::media;
    bool fieldFocused_ = false;
    platform::Cancellable followTimer_;
    void updateFollowTimer();
};

}  // namespace pelko
