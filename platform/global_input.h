// The pointer and the mouse as the whole desktop sees them: where the pointer is, which
// buttons are held, and monitors for movement, presses and scrolling anywhere on screen.
// The display server's wheel gives bare steps; ScrollPhases turns them into gestures with
// a beginning, changes and an end, told apart by the gaps between steps.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/geometry.h"
#include "platform/published.h"
#include "platform/run_loop.h"

namespace pelko::platform {

enum class MouseButton { left, right, middle, other };

// Bits of pressedMouseButtons().
namespace MouseButtons {
inline constexpr uint32_t left = 1u << 0;
inline constexpr uint32_t right = 1u << 1;
inline constexpr uint32_t middle = 1u << 2;
inline constexpr uint32_t bit(MouseButton b) {
    return b == MouseButton::left ? left : b == MouseButton::right ? right : b == MouseButton::middle ? middle : 0;
}
}  // namespace MouseButtons

struct ButtonEvent {
    MouseButton button = MouseButton::left;
    Point location;  // global points
    bool operator==(const ButtonEvent&) const = default;
};

enum class ScrollPhase { none, began, changed, ended };

struct ScrollEvent {
    // Positive deltaY scrolls towards the top of a page (the wheel turned away from the
    // user); positive deltaX towards its left edge. In points.
    double scrollingDeltaX = 0;
    double scrollingDeltaY = 0;
    bool hasPreciseScrollingDeltas = false;
    ScrollPhase phase = ScrollPhase::none;
    ScrollPhase momentumPhase = ScrollPhase::none;  // never set here: the wheel has no coasting
    bool isDirectionInvertedFromDevice = false;     // natural scrolling
    Point location;                                 // global points
    double uptime = 0;
    bool operator==(const ScrollEvent&) const = default;
};

// Points one wheel step scrolls.
inline constexpr double wheelStep = 10;

// Gives a run of wheel steps the phases of one gesture: the first step after a quiet gap
// begins it, the next ones change it, and an empty event ends it once the wheel has been
// quiet for the gap. Time is the run loop's.
class ScrollPhases {
public:
    static constexpr double gap = 0.3;

    ScrollPhases(RunLoop& loop, std::function<void(const ScrollEvent&)> deliver);
    // Takes a step whose phase is none and delivers it with its phase (and later the end).
    void step(ScrollEvent event);

private:
    RunLoop& loop_;
    std::function<void(const ScrollEvent&)> deliver_;
    bool inGesture_ = false;
    ScrollEvent last_;
    Cancellable end_;
};

// Where a pointer reads once it has gone where the program cannot follow it (on Wayland, off
// the program's surfaces): at the bottom edge of the screen it was last seen on, away from
// everything at the top, on the screen it left from.
Point pointerAwayFrom(Point lastSeen);

class GlobalInput {
public:
    virtual ~GlobalInput() = default;
    // The pointer in global points.
    virtual Point mouseLocation() const = 0;
    // MouseButtons bits of the buttons held now.
    virtual uint32_t pressedMouseButtons() const = 0;

    // Anywhere on the desktop, the program's own windows included, on the main thread (so a
    // panel's own events need not be handled again for these purposes).
    // Moves come with or without a button held (a drag is a move with a button down).
    Signal<Point> mouseMoved;
    // A press reaches these before the program's own window hears of it.
    Signal<ButtonEvent> mouseDown;
    Signal<ButtonEvent> mouseUp;
    Signal<ScrollEvent> scrolled;

    static GlobalInput& shared();
    // The program installs the display server's; tests a memory one. nullptr restores the fallback.
    static void setShared(GlobalInput* input);
};

// A pointer and buttons that tests move and press; scroll steps get their phases on the loop.
class MemoryGlobalInput final : public GlobalInput {
public:
    explicit MemoryGlobalInput(RunLoop& loop);

    Point mouseLocation() const override { return location_; }
    uint32_t pressedMouseButtons() const override { return buttons_; }

    void moveTo(Point p);
    void press(MouseButton button = MouseButton::left);
    void release(MouseButton button = MouseButton::left);
    // One wheel step (or a precise touchpad delta) at the pointer.
    void scroll(double deltaX, double deltaY, bool precise = true, bool natural = false);

private:
    RunLoop& loop_;
    Point location_;
    uint32_t buttons_ = 0;
    ScrollPhases phases_;
};

}  // namespace pelko::platform
