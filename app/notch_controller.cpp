// NotchController: creation, wiring and placement; the hover, click and tick loop; swipes;
// the lock screen, the search key, the greeting and welcome back.
#include "app/notch_controller.h"

#include <cmath>

#include "addons/add_ons.h"
#include "core/diagnostic_log.h"
#include "core/display_choice.h"
#include "media/lock_watch.h"
#include "media/screen_power.h"
#include "monitors/camera_mirror.h"
#include "monitors/spotlight_window.h"
#include "platform/defaults.h"
#include "platform/drag_pasteboard.h"
#include "platform/menu.h"
#include "platform/screens.h"
#include "platform/sound.h"
#include "platform/ui/pop_up_menu.h"

namespace pelko {

namespace {

// Grows the rectangle on both sides of each axis: grown(r, 12, 12) is 24 wider and 24 higher, with
// the same centre.
Rect grown(Rect r, double dx, double dy) {
    return r.insetBy(-dx, -dy);
}

}  // namespace

// MARK: Creation and placement

NotchController::NotchController()
    : loop_(platform::RunLoop::main()),
      panel_(platform::WindowSystem::shared().makePanel(Rect{0, 0, panelSize.width, panelSize.height})),
      mediaKeys_(vm.volume, vm.brightness, Settings::shared()) {
    // The starting mark for isDraggingFiles(), which takes a drag as new when the pasteboard's
    // change count differs from this one.
    dragCountAtPress_ = platform::DragPasteboard::shared().changeCount();
    mediaKeys_.start();
    hosting_ = std::make_unique<NotchHostingView>(*panel_, vm, loop_);
    hostEvents(*panel_, *hosting_);

    auto& addOns = AddOns::shared();
    addOns.start();
    vm.airPods.start();

    // The add-on callbacks below capture a bare this, so each tests this token before it touches a
    // member. A new callback on a shared add-on needs the same test.
    std::weak_ptr<int> life = life_;
    addOns.focus.onDone = [this, life](FocusTimer::Phase phase) {
        if (!life.expired()) vm.focusFinished(phase);
    };
    addOns.ai.onFinished = [this, life](const AIWork::Work& work) {
        if (!life.expired()) vm.agentFinished(work);
    };
    addOns.whereWasI.onReturn = [this, life](const WhereWasI::Story& story) {
        if (life.expired()) return;
        // The alert is looked for after the 1.2 s, not on return, so one that came up in the
        // meantime keeps its place.
        later(
            [this, story] {
                if (!vm.alert.get()) welcomeBack(story);
            },
            1.2);
    };
    addOns.moments.onAnnounce = [this, life](const Moments::Announcement& a) {
        if (!life.expired()) vm.announce(a);
    };
    // Once the controller is gone this answers true, while headphones.isPlaying below answers
    // false.
    addOns.moments.isLocked = [this, life] { return life.expired() || vm.isLocked.get(); };
    addOns.moments.pauseMusic = [this, life] {
        // The call is a toggle, so the test is what makes it a pause: without it, paused music
        // would start.
        if (!life.expired() && vm.nowPlaying.isPlaying.get()) vm.nowPlaying.togglePlayPause();
    };
    vm.showPage = [this](NotchPage page) {
        // open() picks a page of its own, so the requested page has to be set after it.
        if (!vm.isOpen.get()) open();
        vm.page = page;
    };
    addOns.batteries.onLow = [this, life](const DeviceBatteries::Device& d) {
        if (!life.expired()) vm.deviceLow(d);
    };
    addOns.downloads.onFinished = [this, life](const std::vector<std::filesystem::path>& files) {
        if (!life.expired()) vm.downloadsFinished(files);
    };
    addOns.headphones.isPlaying = [this, life] { return !life.expired() && vm.nowPlaying.isPlaying.get(); };
    addOns.headphones.pause = [this, life] {
        if (!life.expired() && vm.nowPlaying.isPlaying.get()) vm.nowPlaying.togglePlayPause();
    };
    addOns.headphones.onSilenced = [this, life](const std::string& name, std::function<void()> unmute) {
        if (!life.expired()) vm.headphonesWent(name, std::move(unmute));
    };
    addOns.headphones.onMicrophoneKept = [this, life](const std::string& name, std::function<void()> back) {
        if (!life.expired()) vm.microphoneKept(name, std::move(back));
    };
    addOns.drives.onArrive = [this, life](const Drives::Drive& d) {
        if (!life.expired()) vm.driveArrived(d);
    };
    addOns.tasks.onFinished = [this, life](const LongTasks::Finished& t) {
        if (!life.expired()) vm.taskFinished(t);
    };
    addOns.screenshots.onNew = [this, life](const std::filesystem::path& file) {
        if (!life.expired()) vm.screenshotTaken(file);
    };
    vm.clock.onTravel = [this](const ClockState::TimeZone& to, const ClockState::TimeZone& from) {
        vm.travelled(to, from);
    };
    CalendarReminders::setLive(&vm.calendar);

    // Typing: the panel takes the keyboard only while open on a page that types, with a text
    // field of it focused.
    bag_ += vm.isOpen.sink([this](const bool& open) { applyTypingRule(open, typingPage_, fieldFocused_); });
    // Each of the three sources passes its own new value and takes the other two from what
    // applyTypingRule() stored last.
    bag_ += vm.page.sink([this](const NotchPage& page) { applyTypingRule(typingOpen_, page, fieldFocused_); });
    hosting_->onFieldFocus = [this](bool focused) {
        applyTypingRule(typingOpen_, typingPage_, focused);
        // A field that took the focus takes the keyboard with it (the click on the panel asked
        // before the field had the focus).
        if (panel_->acceptsTyping()) panel_->makeKey();
    };

    vm.requestClose = [this] { close(); };
    mediaKeys_.onSpotlightKey = [this] { spotlightKeyPressed(); };

    // The panel was made at the origin, so it gets its real frame before it is brought to the
    // front.
    reposition();
    panel_->orderFront();

    auto& settings = Settings::shared();
    if (settings.defaults.boolForKey("hasSeenWelcomeGuide") && settings.calendarReminders.get()) {
        vm.calendar.requestAccess();
    }

    bag_ += platform::ScreensService::shared().screensChanged.subscribe([this] {
        reposition();
        updateFollowTimer();
    });
    bag_ += settings.displayChoice.sinkDistinct([this](const DisplayChoice&) {
        // Placement is posted to the loop, so it runs after the code that is changing the setting
        // has returned.
        later([this] {
            reposition();
            updateFollowTimer();
        });
    });
    updateFollowTimer();
    // tick() reads this flag: while a menu is tracking, a pointer outside the notch does not close
    // it.
    bag_ += platform::Menu::didBeginTracking().subscribe([this] { menuIsOpen_ = true; });
    bag_ += platform::Menu::didEndTracking().subscribe([this] { menuIsOpen_ = false; });
    bag_ += LockWatch::shared().isLocked.sinkDistinct([this](const bool& locked) {
        if (locked)
            didLock();
        else
            didUnlock();
    });
    auto& input = platform::GlobalInput::shared();
    bag_ += input.scrolled.subscribe([this](const platform::ScrollEvent& e) { handleScroll(e); });
    bag_ += input.mouseMoved.subscribe([this](const Point&) { pointerStirred(); });
    bag_ += input.mouseDown.subscribe([this](const platform::ButtonEvent& e) {
        pointerStirred();
        // Any button counts as a stir of the pointer, but the left one alone ends an inside press
        // and sets a new drag mark.
        if (e.button == platform::MouseButton::left) mouseDownAnywhere();
    });
    bag_ += vm.objectWillChange.subscribe([this] {
        // Posted, so that the hit region and the need for ticks are worked out from the finished
        // change, not from the middle of it.
        later([this] {
            updateInputRegion();
            whenIdleStartTicking();
        });
    });
    bag_ += settings.restingHandle.sinkChanges([this](const bool&) { later([this] { updateInputRegion(); }); });
    // needsTicking() is false while the screen sleeps, so the loop stops itself then; this starts
    // it again on waking if it is needed.
    bag_ +=
        ScreenPower::shared().isAsleep.sinkChanges([this](const bool&) { later([this] { whenIdleStartTicking(); }); });

    // The pointer may already be near the notch, with no movement to come that would start the
    // loop.
    whenIdleStartTicking();
}

NotchController::~NotchController() {
    // The add-on models outlive the controller; their callbacks check life_, which ends here.
    life_.reset();
    // Cleared only if the live calendar is still this controller's, so that one registered later
    // by another is left in place.
    if (CalendarReminders::live() == &vm.calendar) CalendarReminders::setLive(nullptr);
    vm.requestClose = nullptr;
    vm.showPage = nullptr;
}

// Wraps work so that the life token is tested when the work runs, not when it is queued. An empty
// function is accepted and does nothing.
std::function<void()> NotchController::weakly(std::function<void()> work) const {
    return [life = std::weak_ptr<int>(life_), work = std::move(work)] {
        if (!life.expired() && work) work();
    };
}

// Runs a task unless the controller has ended by then. Zero or negative seconds post it to the
// loop without a delay; they do not call it directly.
void NotchController::later(std::function<void()> task, double seconds) {
    if (seconds <= 0)
        loop_.post(weakly(std::move(task)));
    else
        loop_.after(seconds, weakly(std::move(task)));
}

Point NotchController::pointer() const {
    return platform::GlobalInput::shared().mouseLocation();
}
// Uptime, not the time of day, so the hover, leave and rest spans measured from it do not jump
// when the clock is set.
double NotchController::now() const {
    return loop_.uptime();
}

// Wires either panel, the normal one or the lock screen's. The handlers hold references to the
// window and its view, so both must last for as long as events can arrive.
void NotchController::hostEvents(platform::PanelWindow& window, NotchHostingView& hosting) {
    // The controller sees a press first (the local monitor); then it goes on to the views.
    window.onMouseEvent = [this, &window, &hosting](const platform::MouseEvent& e) {
        if (e.kind == platform::MouseEventKind::down && e.button == platform::MouseButton::left)
            mouseDownInside(&window);
        // By now the same press may have opened the notch or brought a companion forward, so the
        // views receive it in the new state.
        hosting.mouse(e);
    };
    window.onScrollEvent = [&hosting](const platform::ScrollEvent& e) { hosting.scroll(e); };
    window.onKeyEvent = [&window, &hosting](const platform::KeyEvent& e) {
        if (hosting.key(e)) window.setNeedsDisplay();
    };
}

// Measures the chosen screen and hangs the panels from its top edge. With no screen to pick, the
// last placement stays as it was.
void NotchController::reposition() {
    auto& screens = platform::ScreensService::shared();
    auto screen = DisplayChoice::pick(Settings::shared().displayChoice.get(), screens.screens(), pointer());
    if (!screen) return;
    auto layout = CameraLayout::measure(*screen);
    vm.apply(layout);
    // Global coordinates, y up. On a screen that starts at x 1920, a layout middle of 960 gives
    // 2880.
    notchMidX_ = screen->frame.minX() + layout.midX;
    screenTop_ = screen->frame.maxY();
    workAreaTop_ = screen->visibleFrame.maxY();
    // The frame has room for the full panel size whatever the notch shows, so opening does not
    // resize the window. The top inset is added unscaled. With a top of 1080 and a height of 400,
    // the frame starts at y 680.
    double width = panelSize.width * layout.scale;
    double height = panelSize.height * layout.scale + layout.topInset;
    Rect frame{notchMidX_ - width / 2, screenTop_ - height, width, height};
    panel_->setFrame(frame);
    panel_->setNeedsDisplay();
    if (lockPanel_) {
        lockPanel_->setFrame(frame);
        lockPanel_->setNeedsDisplay();
    }
    updateInputRegion();
}

// Decides whether the panel may take the keyboard: it must be open, on a page that types, with a
// field focused.
void NotchController::applyTypingRule(bool isOpen, NotchPage page, bool fieldFocused) {
    // Stored before the early return below, because the next call relies on them even when this
    // one changes nothing.
    typingOpen_ = isOpen;
    typingPage_ = page;
    fieldFocused_ = fieldFocused;
    bool accepts = isOpen && page.types() && fieldFocused;
    // Without this, every page change would go on to set the panel again and might order it out
    // and in.
    if (accepts == panel_->acceptsTyping()) return;
    bool wasKey = panel_->isKeyWindow();
    panel_->setAcceptsTyping(accepts);
    if (!accepts && wasKey) {
        // Out and straight back in: still visible, no longer key.
        panel_->orderOut();
        panel_->orderFront();
    }
}

// MARK: Hit rectangles

Rect NotchController::notchRect(Size size) const {
    // The rectangle reaches 4 points above the screen, so a pointer pushed against the top edge
    // still counts as inside. For a size of 200 by 30, scale 1.5, inset 10, middle 800 and top
    // 1000, it is x 650, y 945, 300 wide and 59 high.
    double s = vm.scale.get(), inset = vm.topInset.get();
    double w = size.width * s, h = size.height * s;
    return {notchMidX_ - w / 2, screenTop_ - (h + inset), w, h + inset + 4};
}

Rect NotchController::restingRect() const {
    if (vm.area.get() != CameraArea::none || vm.presentation() != NotchPresentation::closed)
        return notchRect(vm.size());
    double menuBar = vm.menuBarHeight.get();
    // The handle fills the menu bar's height: for a bar of 24 under a top of 1080 it runs from
    // 1056 to 1081, 60 points to each side of the middle.
    if (Settings::shared().restingHandle.get() && menuBar > 0)
        return {notchMidX_ - 60, screenTop_ - menuBar, 120, menuBar + 1};
    // A thin strip on the edge itself, from 3 points below the top to 4 above it.
    return {notchMidX_ - 110, screenTop_ - 3, 220, 7};
}

namespace {

// A companion's hit box about its frame (both in the notch's points, from the middle of its
// top edge below the top inset, y down).
Rect bubbleOf(Rect frame) {
    // Adds 4 points at the sides and 6 below, and starts 4 above the top edge whatever the frame's
    // own y. A frame at 120, 5 of 30 by 20 becomes 116, -4 of 38 by 35, which ends at 31.
    return {frame.minX() - 4, -4, frame.width() + 8, frame.maxY() + 10};
}

}  // namespace

// Finds the companion under a global point, or none while an alert shows or the notch is open. If
// two bubbles overlap, the first in the model's order wins.
std::optional<NotchPresentation> NotchController::companion(Point p) const {
    if (vm.alert.get() || vm.isOpen.get()) return std::nullopt;
    double s = vm.scale.get();
    // Moves to the middle of the notch, flips y and undoes the scale. With scale 2, middle 800,
    // top 1000 and inset 10, the point 1000, 970 becomes 100, 10.
    Point local{(p.x - notchMidX_) / s, (screenTop_ - p.y - vm.topInset.get()) / s};
    for (const auto& [activity, frame] : vm.companionFrames())
        if (bubbleOf(frame).contains(local)) return activity;
    return std::nullopt;
}

// The same bubbles in global coordinates, for the input region. It must stay the inverse of the
// conversion in companion(), or the pointer would be caught in one place and matched in another.
std::vector<Rect> NotchController::companionBubbles() const {
    std::vector<Rect> out;
    if (vm.alert.get() || vm.isOpen.get()) return out;
    const double s = vm.scale.get(), top = screenTop_ - vm.topInset.get();
    for (const auto& [activity, frame] : vm.companionFrames()) {
        const Rect b = bubbleOf(frame);
        // The bubble's lower edge becomes the rectangle's y, as y now points up. With scale 2,
        // middle 800 and top 990, the bubble 116, -4 of 38 by 35 becomes 1032, 928 of 76 by 70.
        out.push_back({notchMidX_ + b.minX() * s, top - b.maxY() * s, b.width() * s, b.height() * s});
    }
    return out;
}

// A strip just under the top of the work area, for the case where the pointer's reach is the
// XWayland one and the notch is closed. tick() treats it as part of the hover target.
std::optional<Rect> NotchController::hoverStrip() const {
    if (platform::WindowSystem::shared().pointerReach() != platform::WindowSystem::PointerReach::xwayland ||
        vm.isOpen.get())
        return std::nullopt;
    // The same 6 points of side margin as the hover test in tick(), so the strip is exactly as
    // wide as the target above it.
    const Rect hover = grown(restingRect(), 6, 0);
    return Rect{hover.minX(), workAreaTop_ - hoverStripHeight, hover.width(), hoverStripHeight};
}

std::vector<Rect> NotchController::inputRegion() const {
    using Reach = platform::WindowSystem::PointerReach;
    switch (platform::WindowSystem::shared().pointerReach()) {
        case Reach::everywhere:
            // Empty here means that no region is used at all: updateInputRegion() returns without
            // touching the panels. Under XWayland an empty list is passed on.
            return {};
        case Reach::xwayland:
            // Open, the whole panel takes the pointer (it no longer ignores the mouse).
            if (auto strip = hoverStrip()) return {*strip};
            return {};
        case Reach::ownSurfaces:
            break;
    }
    // The 12 points match the margin that tick() allows before it starts to close, so the pointer
    // is seen throughout the area that keeps the notch open.
    if (vm.isOpen.get()) return {grown(notchRect(vm.size()), 12, 12)};
    std::vector<Rect> region{grown(restingRect(), 12, 12)};
    for (const Rect& bubble : companionBubbles()) region.push_back(bubble);
    // An alert adds its full size to the resting target, and companionBubbles() is empty while it
    // shows.
    if (vm.alert.get()) region.push_back(notchRect(vm.size()));
    return region;
}

// Has to run after anything that changes the notch's size, place or state. Both panels get the
// same region, as they share one frame.
void NotchController::updateInputRegion() {
    const auto region = inputRegion();
    if (region.empty() && platform::WindowSystem::shared().pointerReach() ==
                              platform::WindowSystem::PointerReach::everywhere)
        return;
    panel_->setInputRegion(region);
    if (lockPanel_) lockPanel_->setInputRegion(region);
}

// A menu can reach beyond the notch, so without this test moving the pointer into it would count
// as leaving.
bool NotchController::isOverOwnPopup(Point p) const {
    // The program's untitled windows besides the panels are its pop-up menus.
    for (const Rect& frame : ui::MenuPresenter::shared().frames())
        if (frame.contains(p)) return true;
    return false;
}

// How long the pointer must stay before the notch opens. With no camera area and nothing on show
// it is 0.2 s instead of 0.08, about 12 ticks against 5 at the fast rate.
double NotchController::hoverDelay() const {
    bool bare = vm.area.get() == CameraArea::none && vm.presentation() == NotchPresentation::closed;
    return bare ? 0.2 : 0.08;
}

// The click setting does not apply to a bare notch, which opens on hover even when the setting is
// on.
bool NotchController::waitsForClick() const {
    bool bare = vm.area.get() == CameraArea::none && vm.presentation() == NotchPresentation::closed;
    return Settings::shared().opensOnClick.get() && !bare;
}

// True while the left button holds a new drag with files, the tray is on and the screen is
// unlocked. The count tells it from an older drag: 7 at the press and still 7 is a plain press, 8
// with file URLs is a drag.
bool NotchController::isDraggingFiles() const {
    auto& drag = platform::DragPasteboard::shared();
    return Settings::shared().addOns->contains(AddOn::tray) && !vm.isLocked.get() &&
           (platform::GlobalInput::shared().pressedMouseButtons() & platform::MouseButtons::left) &&
           drag.changeCount() != dragCountAtPress_ && drag.hasFileURLs();
}

// MARK: The tick loop

bool NotchController::needsTicking() const {
    // Comes first, so a sleeping screen stops the loop even with the notch open or an alert up.
    if (ScreenPower::shared().isAsleep.get()) return false;
    // Each of these needs later ticks to finish: a hover or leave delay to run out, or a panel
    // that takes the mouse to let it through again.
    if (vm.isOpen.get() || vm.alert.get() || !panel_->ignoresMouseEvents() || hoverStart_ || leaveStart_ || lockPanel_)
        return true;
    // Ticking starts before the pointer arrives, so the hover delay can be measured. Companions
    // sit beside the notch, so the zone is wider at the sides when there are some.
    double side = vm.companions().empty() ? 40 : 90;
    if (auto strip = hoverStrip(); strip && grown(*strip, 40, 40).contains(pointer())) return true;
    return grown(restingRect(), side, 40).contains(pointer());
}

double NotchController::tickInterval() const {
    // Open under a pointer that has rested a second: nothing moves until it does (or a press).
    if (vm.isOpen.get() && !vm.alert.get() && !leaveStart_ && !hoverStart_ && stillSince_ &&
        now() - *stillSince_ >= 1)
        return restingInterval;
    // Without a lock panel the fast rate is affordable, because needsTicking() stops the loop when
    // the pointer is away.
    if (!lockPanel_) return 1.0 / 60;
    if (vm.isOpen.get() || vm.alert.get() || hoverStart_ || leaveStart_ ||
        grown(restingRect(), 90, 60).contains(pointer()))
        return 1.0 / 60;
    // A lock panel keeps needsTicking() true while the screen is awake, so a slower rate serves
    // when nothing is going on near the notch.
    return 0.15;
}

// Replaces any running timer and notes its interval, which pointerStirred() and tick() compare
// with tickInterval() to see whether the rate must change.
void NotchController::startTicking() {
    timer_.cancel();
    timerInterval_ = tickInterval();
    // The 0.15 s rate may drift by 0.03 s, while the rate of 1/60 s gets no slack.
    double tolerance = timerInterval_ > 0.1 ? 0.03 : 0;
    timer_ = loop_.repeating(
        timerInterval_, [this] { tick(); }, tolerance);
}

void NotchController::pointerStirred() {
    // Cleared before tickInterval() is asked, or an open notch would stay at its resting rate
    // although the pointer has moved.
    stillSince_.reset();
    if (timer_.isActive() && timerInterval_ != tickInterval())
        startTicking();
    else
        whenIdleStartTicking();
}

// Starts a stopped loop if there is a need, and leaves a running one alone, rate included.
void NotchController::whenIdleStartTicking() {
    if (!timer_.isActive() && needsTicking()) startTicking();
}

// Both panels change together, so reading the main panel's state, as tick() does, answers for the
// lock panel too.
void NotchController::setIgnoresMouse(bool ignores) {
    panel_->setIgnoresMouseEvents(ignores);
    if (lockPanel_) lockPanel_->setIgnoresMouseEvents(ignores);
}

void NotchController::tick() {
    const Point p = pointer();
    const double t = now();
    auto& input = platform::GlobalInput::shared();
    // A held button counts as movement, so the one-second rest begins after its release.
    if (!stillSince_ || !(p == stillAt_) || input.pressedMouseButtons() != 0) {
        stillSince_ = t;
        stillAt_ = p;
    }

    // One decision per tick, in order of precedence. The lambda lets each case return early while
    // the region and timer updates after it still run.
    [&] {
        if (vm.alert.get()) {
            // An alert takes the mouse so that it can be clicked. Dropping both delays keeps a
            // hover begun before it from opening the notch as soon as it goes.
            if (panel_->ignoresMouseEvents()) setIgnoresMouse(false);
            hoverStart_.reset();
            leaveStart_.reset();
            return;
        }
        auto c = companion(p);
        // Written on change alone, so a resting pointer does not write to the model sixty times a
        // second.
        if (vm.hoveredCompanion.get() != c) vm.hoveredCompanion = c;

        // Closed and with no companion under the pointer, clicks go through to what lies below.
        // The exception is click mode with the pointer on the target, where the panel has to
        // receive the click.
        if (!vm.isOpen.get() && !panel_->ignoresMouseEvents() && !c && (!waitsForClick() || !restingRect().contains(p)))
            setIgnoresMouse(true);

        if (vm.isOpen.get()) {
            // A drag that began in the panel may wander outside it without closing the notch.
            bool pressHeld = pressBeganInside_ && input.pressedMouseButtons() != 0;
            if (!grown(notchRect(vm.size()), 12, 12).contains(p) && !menuIsOpen_ && !isOverOwnPopup(p) &&
                !vm.holdsOpen.get() && !panel_->isKeyWindow() && !pressHeld) {
                if (!leaveStart_) leaveStart_ = t;
                // The pointer has to stay out for more than 0.1 s; coming back, or any reason to
                // hold, starts the count afresh.
                if (t - *leaveStart_ > 0.1) close();
            } else {
                leaveStart_.reset();
            }
            return;
        }
        if (c) {
            // Hovering over a companion does not open the notch. The panel takes the mouse so that
            // mouseDownInside() can get the click.
            hoverStart_.reset();
            if (panel_->ignoresMouseEvents()) setIgnoresMouse(false);
            return;
        }
        bool dragging = isDraggingFiles();
        // In click mode the tick just makes the panel clickable. A file drag goes on to the hover
        // test, since a hand that is dragging cannot click.
        if (waitsForClick() && !dragging) {
            hoverStart_.reset();
            if (restingRect().contains(p) && panel_->ignoresMouseEvents()) setIgnoresMouse(false);
            return;
        }
        const auto strip = hoverStrip();
        // A held button without files does not open the notch, so dragging a window or selecting
        // text up to the edge passes by.
        if ((grown(restingRect(), 6, 0).contains(p) || (strip && strip->contains(p))) &&
            (dragging || input.pressedMouseButtons() == 0)) {
            if (!hoverStart_) hoverStart_ = t;
            if (t - *hoverStart_ > hoverDelay()) {
                open();
                // Set after open(), which has just chosen a page itself.
                if (dragging) vm.page = NotchPage::tray;
            }
            return;
        }
        hoverStart_.reset();
    }();

    updateInputRegion();
    if (needsTicking()) {
        // The state may have changed during this tick, so the rate is looked at again and the
        // timer replaced only if it differs.
        if (timer_.isActive() && timerInterval_ != tickInterval()) startTicking();
    } else {
        // From here pointer movement, a change in the model or the screen waking has to start the
        // loop again.
        timer_.cancel();
    }
}

// Opens the notch on the page the model proposes. A caller that wants another page sets it after
// this returns.
void NotchController::open() {
    hoverStart_.reset();
    leaveStart_.reset();
    // A timer takes precedence over a running stopwatch; with neither, the clock keeps its last
    // tab.
    if (vm.clock.timerActive())
        vm.clock.tab = ClockState::Tab::timer;
    else if (vm.clock.stopwatch->state == ClockState::Stopwatch::State::running)
        vm.clock.tab = ClockState::Tab::stopwatch;
    // Chosen before isOpen turns true, so whoever observes the opening finds the right page in
    // place.
    vm.page = vm.pageToOpen();
    vm.isOpen = true;
    setIgnoresMouse(false);
    updateInputRegion();
    auto& addOns = AddOns::shared();
    if (Settings::shared().addOns->contains(AddOn::weather)) addOns.weather.refreshIfNeeded();
    vm.nowPlaying.refreshPosition();
    vm.nowPlaying.refreshAirPlayDevices();
    // Play with nothing playing starts the default music player: whether there is one now.
    if (!vm.nowPlaying.hasTrack()) vm.nowPlaying.checkPlayer();
    if (Settings::shared().haptics.get()) platform::Haptics::shared().perform(platform::HapticPattern::alignment);
}

// Also drops any hold, so that a hold left from this opening does not keep the next one open.
void NotchController::close() {
    leaveStart_.reset();
    vm.isOpen = false;
    vm.holdsOpen = false;
    // The mirror and the gallery are not kept as the current page after closing. front() requires
    // that at least one page is available.
    if (vm.page.get() == NotchPage::mirror || vm.page.get() == NotchPage::gallery)
        vm.page = vm.availablePages().front();
    setIgnoresMouse(true);
    updateInputRegion();
}

// Runs before the views see the press. It marks where the press began and, while closed, acts on
// it; while open the views deal with it.
void NotchController::mouseDownInside(const platform::PanelWindow* window) {
    pressBeganInside_ = window == panel_.get();
    dragCountAtPress_ = platform::DragPasteboard::shared().changeCount();
    bool onNotch = window && (window == panel_.get() || window == lockPanel_.get());
    if (vm.isOpen.get() || !onNotch) return;
    Point p = pointer();
    if (auto c = companion(p)) {
        // A click on a companion brings it forward instead of opening the notch.
        vm.lead(*c);
        return;
    }
    // The panel is larger than the target, so the point is tested again before the press opens
    // anything.
    if (!vm.alert.get() && restingRect().contains(p)) open();
}

void NotchController::mouseDownAnywhere() {
    // A press that began elsewhere must not hold an open notch open when the pointer leaves.
    pressBeganInside_ = false;
    dragCountAtPress_ = platform::DragPasteboard::shared().changeCount();
}

// followPointer() does nothing unless the notch follows the pointer across two or more screens,
// so its 1 s timer runs only then: an idle notch on one screen wakes for nothing.
void NotchController::updateFollowTimer() {
    // On Wayland the pointer is known only over the program's own surfaces, so the notch's screen
    // is the one of the last entry there (taken when the notch is placed), and there is nothing to
    // follow.
    bool follows = Settings::shared().displayChoice.get() == DisplayChoice::pointer &&
                   platform::ScreensService::shared().screens().size() >= 2 &&
                   platform::WindowSystem::shared().pointerReach() != platform::WindowSystem::PointerReach::ownSurfaces;
    // A timer that is already running is left as it is, so repeated calls do not keep putting off
    // its next turn.
    if (!follows)
        followTimer_.cancel();
    else if (!followTimer_.isActive())
        followTimer_ = loop_.repeating(
            1, [this] { followPointer(); }, 0.3);
}

void NotchController::followPointer() {
    auto& screens = platform::ScreensService::shared();
    auto list = screens.screens();
    // Tested again on each turn, as these can change between turns. The notch does not move to
    // another screen while it is open or showing an alert.
    if (Settings::shared().displayChoice.get() != DisplayChoice::pointer || list.size() < 2 || vm.isOpen.get() ||
        vm.alert.get())
        return;
    auto screen = DisplayChoice::pick(DisplayChoice::pointer, list, pointer());
    // Compares screens by the top edge and a point just below it. With two 1920-wide screens side
    // by side and equal tops, a notch at 960 is not inside the second one, so it moves.
    if (screen && (screen->frame.maxY() != screenTop_ || !screen->frame.contains({notchMidX_, screenTop_ - 1})))
        reposition();
}

// MARK: Swipes

void NotchController::handleScroll(const platform::ScrollEvent& event) {
    // Wheel steps without a phase are no swipe, and the momentum after a flick would otherwise be
    // counted on top of it.
    if (event.phase == platform::ScrollPhase::none || event.momentumPhase != platform::ScrollPhase::none) return;
    // Reset before the position test, so a gesture that begins outside the notch still clears what
    // the last one left.
    if (event.phase == platform::ScrollPhase::began) swipe_.reset();
    Point p = pointer();
    Rect target = vm.isOpen.get() ? notchRect(vm.size()) : restingRect();
    if (!grown(target, 12, 12).contains(p)) return;
    if (vm.alert.get()) return;
    // Positive deltas scroll content towards its top-left, that is the fingers move right and
    // down under natural scrolling; the sign makes the directions name the fingers either way.
    double s = event.isDirectionInvertedFromDevice ? 1 : -1;
    auto direction = swipe_.move(event.scrollingDeltaX * s, event.scrollingDeltaY * s);
    if (!direction) return;
    double s2 = vm.scale.get();
    // On a scrolling page, up and down belong to the content more than 30 points below the header.
    // With scale 1, top 1000, no inset and a header of 32, that is below y 938.
    bool inContent =
        vm.isOpen.get() && vm.page->scrolls() && p.y < screenTop_ - vm.topInset.get() - (vm.headerHeight() + 30) * s2;
    using D = SwipeTracker::Direction;
    switch (*direction) {
        case D::left:
            if (vm.isOpen.get())
                vm.turnPage(1);
            else
                vm.dismissActivity();
            break;
        case D::right:
            if (vm.isOpen.get())
                vm.turnPage(-1);
            else
                vm.dismissActivity();
            break;
        case D::up:
            // Up leaves the mirror first; a second swipe then closes the notch.
            if (!vm.isOpen.get() || !inContent) hideMirror();
            break;
        case D::down:
            if (!vm.isOpen.get() || !inContent) showMirror();
            break;
    }
}

void NotchController::showMirror() {
    // Without a camera a downward swipe does nothing, not even open the notch.
    if (!MacCamera::isAvailable()) return;
    if (!vm.isOpen.get()) open();
    vm.page = NotchPage::mirror;
}

// Goes back to the first available page from the mirror and closes from any other page.
void NotchController::hideMirror() {
    if (vm.page.get() == NotchPage::mirror)
        vm.page = vm.availablePages().front();
    else if (vm.isOpen.get())
        close();
}

// MARK: Lock screen

LockScreenLayer* NotchController::lockLayer() {
    // Made on first use, and the result is kept even when it is null, so a failure is not tried
    // again. Callers have to test the pointer.
    if (!lockLayer_) lockLayer_ = LockScreenLayer::make();
    return lockLayer_->get();
}

// Made on first use. It reads the notch's state through closures on this controller, so it must
// not be used after the controller ends.
LockArt& NotchController::lockArt() {
    if (!lockArt_)
        lockArt_ = std::make_unique<LockArt>(
            loop_, LockArt::Notch{vm.nowPlaying, vm.volume, vm.battery, [this] { return vm.isOpen.get(); },
                                  [this] { return vm.topInset.get(); }, [this] { return vm.size(); }});
    return *lockArt_;
}

void NotchController::didLock() {
    if (LockWatch::isTestCopy()) return;
    LockScreenLayer* layer = lockLayer();
    lockLog().notice(std::string("Screen locked; lock-screen layer ") + (layer ? "available" : "unavailable"));
    if (vm.isOpen.get()) close();
    // Set before the pages are asked for, so the list is the one for a locked screen and a page
    // not in it gives way to the first.
    vm.isLocked = true;
    auto pages = vm.availablePages();
    if (std::find(pages.begin(), pages.end(), vm.page.get()) == pages.end()) vm.page = pages.front();
    vm.holdsOpen = false;
    if (layer) {
        auto screen = DisplayChoice::pick(Settings::shared().displayChoice.get(),
                                          platform::ScreensService::shared().screens(), pointer());
        // The artwork needs a layer and a screen but not the setting for the notch on the lock
        // screen, which governs the panel below.
        if (screen) lockArt().locked(screen->frame, *layer);
    }
    // A lock panel that already exists is kept, so a second lock notice does not make another.
    if (Settings::shared().showOnLockScreen.get() && !lockPanel_ && layer) {
        Rect frame = panel_->frame();
        lockPanel_ = platform::WindowSystem::shared().makePanel(frame);
        lockHosting_ = std::make_unique<NotchHostingView>(*lockPanel_, vm, loop_);
        hostEvents(*lockPanel_, *lockHosting_);
        // setIgnoresMouse() reaches just the panels that exist when it is called, so a new one has
        // to copy the current state and region.
        lockPanel_->setIgnoresMouseEvents(panel_->ignoresMouseEvents());
        lockPanel_->setInputRegion(inputRegion());
        lockPanel_->setFrame(frame);
        lockPanel_->setNeedsDisplay();
        lockPanel_->orderFront();
        layer->show(*lockPanel_);
        // The lock panel itself is now a reason to tick, even with the pointer far away.
        whenIdleStartTicking();
        lockLog().notice("Showing notch on Lock Screen (window " + std::to_string(lockPanel_->windowNumber()) + ")");
    }
}

void NotchController::didUnlock() {
    lockLog().notice("Screen unlocked; removing Lock Screen notch");
    vm.isLocked = false;
    lockArt().unlocked();
    if (lockPanel_) {
        // The window goes off screen first, then the view that refers to it, and the window last.
        lockPanel_->orderOut();
        lockHosting_.reset();
        lockPanel_.reset();
    }
}

// MARK: The search key

void NotchController::spotlightKeyPressed() {
    // A search window that is already up is left where it is.
    if (SpotlightWindow::frame()) return;
    // A placement still waiting from an earlier press would otherwise compete with this one.
    spotlightPlacement_.cancel();
    if (!Settings::shared().spotlightFromNotch.get()) {
        spotlightPlacement_ = SpotlightWindow::restoreOriginalPosition();
        return;
    }
    auto screens = platform::ScreensService::shared().screens();
    // Points into the local list of screens, so it is valid no longer than that list.
    const platform::ScreenInfo* notchScreen = nullptr;
    for (const auto& s : screens)
        if (s.frame.maxY() == screenTop_ && s.frame.contains({notchMidX_, screenTop_ - 1})) {
            notchScreen = &s;
            break;
        }
    // With the pointer on another screen, the search window is not moved to the notch.
    if (!notchScreen || !notchScreen->frame.contains(pointer())) return;
    if (vm.isOpen.get()) close();
    // Counted downwards from the first screen's top edge. If that is at 1080 and the notch's
    // screen tops out at 1440, an inset of 0 and a height of 32 give -360 + 33 = -327.
    double top = (screens.empty() ? 0 : screens.front().frame.maxY() - screenTop_) + vm.topInset.get() +
                 vm.notchSize->height + 1;
    spotlightPlacement_ = SpotlightWindow::placeWhenSettled(notchMidX_, top);
}

// MARK: Greeting and welcome back

namespace {

NotchAlert hello(std::string title, std::string subtitle, double seconds) {
    NotchAlert a;
    a.symbol = "hand.wave.fill";
    a.tint = colors::orange;
    a.title = std::move(title);
    a.subtitle = std::move(subtitle);
    a.silent = true;
    a.dismissAfter = seconds;
    return a;
}

}  // namespace

// With no track there is just a hint. Otherwise the notch shows itself open on the media page and
// closes after 6 s.
void NotchController::greet() {
    if (!vm.nowPlaying.hasTrack()) {
        vm.show(hello("Pelko lives up here", "Point at it any time", 7));
        return;
    }
    if (!vm.isOpen.get()) open();
    vm.page = NotchPage::media;
    later(
        [this] {
            // If the pointer is on the notch by then, it stays open and the closing hint is left
            // out.
            if (vm.isOpen.get() && !grown(notchRect(vm.size()), 12, 12).contains(pointer())) {
                close();
                vm.show(hello("That's Pelko", "Point up here any time", 6));
            }
        },
        6);
}

void NotchController::welcomeBack(const WhereWasI::Story& story) {
    // Checked when the alert is due, so a screen locked during the delay before it suppresses it.
    if (!Settings::shared().wherePopsUp.get() || vm.isLocked.get()) return;
    size_t n = story.happened.size() + story.missed.size();
    std::weak_ptr<int> life = life_;
    NotchAlert a;
    // Without a known spot there is nothing to continue, and the alert offers More alone.
    if (story.spot) {
        auto spot = *story.spot;
        a.actions.push_back({.title = "Continue", .prominent = true, .run = [this, life, spot] {
                                 if (life.expired()) return;
                                 auto place = spot;  // dismissing ends this closure
                                 vm.dismissAlert();
                                 WhereWasI::go(place);
                             }});
    }
    a.actions.push_back({.title = "More", .prominent = false, .run = [this, life] {
                             if (life.expired()) return;
                             auto* self = this;  // dismissing ends this closure
                             self->vm.dismissAlert();
                             if (!self->vm.isOpen.get()) self->open();
                             self->vm.page = NotchPage::whereWasI;
                         }});
    // The spot's title if it has one, else its name; with no spot, the plain greeting.
    a.title = story.spot ? story.spot->title.value_or(story.spot->name) : "Welcome back";
    std::string d = WhereWasI::duration(story.back - story.left);
    // Happened and missed items count together: 2 and 1 end the line with "3 new". With none, it
    // says how long ago instead.
    a.subtitle = n > 0 ? d + " away · " + std::to_string(n) + " new" : "You were here " + d + " ago";
    a.symbol = "arrow.uturn.backward";
    a.tint = colors::blue;
    a.silent = true;
    a.dismissAfter = 15;
    vm.show(std::move(a));
}

// A snapshot for the updater. The values are given by position: locked, open, busy, playing. A
// call, a focus session, keeping awake, a running teleprompter or an alert each count as busy.
Updater::Activity NotchController::activity() const {
    auto& addOns = AddOns::shared();
    bool busy = addOns.calls.call.get().has_value() || addOns.focus.isActive() || addOns.awake.isOn.get() ||
                addOns.teleprompter.isRunning.get() || vm.alert.get().has_value();
    return {vm.isLocked.get(), vm.isOpen.get(), busy, vm.nowPlaying.isPlaying.get()};
}

}  // namespace pelko
