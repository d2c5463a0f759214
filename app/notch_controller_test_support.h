// A notch controller's surroundings for tests: the view model's environment plus memory
// windows, pointer, screens, drag pasteboard, session lock, screen power and search window.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "app/notch_controller.h"
#include "app/notch_view_model_test_support.h"
#include "media/lock_watch.h"
#include "media/screen_power.h"
#include "monitors/camera_mirror.h"
#include "monitors/spotlight_window.h"
#include "platform/drag_pasteboard.h"
#include "platform/screens.h"
#include "platform/session_lock.h"

namespace pelko {

inline void PrintTo(const Rect& r, std::ostream* os) {
    *os << "(" << r.minX() << ", " << r.minY() << ", " << r.width() << " x " << r.height() << ")";
}

namespace testing {

// A 1512 × 982 screen at x; with a housing of 185 × 32 in the middle of its top edge, or none.
inline platform::ScreenInfo laptop(double x = 0, bool housing = true, double width = 1512) {
    platform::ScreenInfo s;
    s.number = uint32_t(x) + 1;
    s.frame = Rect(x, 0, width, 982);
    s.visibleFrame = Rect(x, 0, width, 982 - 32);
    s.builtIn = x == 0;
    if (housing) {
        double side = (width - 185) / 2;
        s.auxiliaryTopLeftArea = Rect(x, 950, side, 32);
        s.auxiliaryTopRightArea = Rect(x + width - side, 950, side, 32);
        s.topSafeInset = 32;
    }
    return s;
}

class ControllerTest : public NotchTestEnvironment {
public:
    ControllerTest() {
        platform::WindowSystem::setShared(&windows);
        platform::GlobalInput::setShared(&input);
        platform::ScreensService::setShared(&screens);
        platform::DragPasteboard::setShared(&drag);
        ScreenPower::setShared(&power);
        SpotlightWindow::setService(&spotlight);
        MacCamera::setAvailableForTesting(true);
        lockWatch = std::make_unique<LockWatch>(loop, session, LockWatch::Copy::interactive);
        LockWatch::setShared(lockWatch.get());
        screens.list = {laptop()};
        input.moveTo(away);
    }
    ~ControllerTest() override {
        notch.reset();
        LockScreenLayer::setMaker(nullptr);
        LockWatch::setShared(nullptr);
        MacCamera::setAvailableForTesting(std::nullopt);
        SpotlightWindow::setService(nullptr);
        ScreenPower::setShared(nullptr);
        platform::DragPasteboard::setShared(nullptr);
        platform::ScreensService::setShared(nullptr);
        platform::GlobalInput::setShared(nullptr);
        platform::WindowSystem::setShared(nullptr);
    }

    NotchController& start() {
        notch = std::make_unique<NotchController>();
        loop.runUntilIdle();
        return *notch;
    }
    NotchViewModel& vm() { return notch->vm; }
    platform::MemoryPanelWindow& panel() { return *windows.panels().front(); }

    // Points on the closed notch of the laptop screen, and well away from it.
    static constexpr Point onNotch{756, 970};
    static constexpr Point away{756, 500};

    void moveTo(Point p) {
        input.moveTo(p);
        loop.runUntilIdle();
    }
    // Lets the tick loop run for a while in frames of 1/60 s.
    void wait(double seconds) { loop.advance(seconds); }
    void click() {
        input.press();
        platform::MouseEvent down;
        down.kind = platform::MouseEventKind::down;
        panel().sendMouse(down);
        input.release();
        loop.runUntilIdle();
    }
    NotchAlert someAlert() {
        NotchAlert a;
        a.symbol = "timer";
        a.title = "Hello";
        a.silent = true;
        return a;
    }

    platform::MemoryWindowSystem windows;
    platform::MemoryGlobalInput input{loop};
    platform::MemoryScreens screens;
    platform::MemoryDragPasteboard drag;
    platform::MemorySessionLock session;
    ScreenPower power;
    MemorySpotlightWindow spotlight;
    std::unique_ptr<LockWatch> lockWatch;
    std::unique_ptr<NotchController> notch;
};

}  // namespace testing
}  // namespace pelko
