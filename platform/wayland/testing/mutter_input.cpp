/*
 * Turns global points into relative moves and button events, sent over D-Bus to a mutter remote
 * desktop session. The constructor opens the session and drives the pointer into a known corner;
 * from then on at_ holds where it was last sent, and each move sends the difference. Without a
 * session nothing is sent.
 */
#include "platform/wayland/testing/mutter_input.h"

#include <sdbus-c++/sdbus-c++.h>

#include <algorithm>
#include <cmath>
#include <ctime>

namespace pelko::testing {

namespace {
constexpr const char* service = "org.gnome.Mutter.RemoteDesktop";
constexpr const char* sessionInterface = "org.gnome.Mutter.RemoteDesktop.Session";
}  // namespace

MutterInput::MutterInput(const std::string& busAddress, Size screen) : screen_(screen) {
    try {
        bus_ = sdbus::createSessionBusConnectionWithAddress(busAddress);
        auto desktop = sdbus::createProxy(*bus_, service, "/org/gnome/Mutter/RemoteDesktop");
        sdbus::ObjectPath path;
        // mutter takes its name on the bus a moment after its display is up.
        for (int attempt = 0;; ++attempt) {
            try {
                desktop->callMethod("CreateSession").onInterface(service).storeResultsTo(path);
                break;
            } catch (const sdbus::Error& e) {
                // Only a name that nobody owns yet is waited for, 200 pauses of 50 ms or about 10
                // s; another error goes straight to the outer catch.
                if (e.getName() != "org.freedesktop.DBus.Error.ServiceUnknown" || attempt >= 200) throw;
                timespec pause{0, 50'000'000};
                nanosleep(&pause, nullptr);
            }
        }
        // The session lives as long as this connection does.
        session_ = sdbus::createProxy(*bus_, service, path);
        session_->callMethod("Start").onInterface(sessionInterface);
    } catch (const sdbus::Error& e) {
        error_ = e.getName() + ": " + e.getMessage();
        // isReady() goes by this pointer, so a session whose Start failed must not stay.
        session_.reset();
        return;
    }
    // Into the top left corner: the moves after it know where they start.
    session_->callMethod("NotifyPointerMotionRelative").onInterface(sessionInterface).withArguments(-1e4, -1e4);
    at_ = {0, screen.height};
}

MutterInput::~MutterInput() {
    if (session_) {
        try {
            // Stop fails when mutter has already gone, and a destructor must not let that out.
            session_->callMethod("Stop").onInterface(sessionInterface);
        } catch (const sdbus::Error&) {
        }
    }
    session_.reset();
}

void MutterInput::moveTo(Point p) {
    if (!session_) return;
    p.x = std::clamp(p.x, 0.0, screen_.width - 1);
    // Global y = height is the compositor's row 0 and y = 1 its last row, so at_ stays on the
    // screen.
    p.y = std::clamp(p.y, 1.0, screen_.height);
    // Global y runs up; the compositor's down.
    const double dx = p.x - at_.x, dy = at_.y - p.y;
    if (dx == 0 && dy == 0) return;
    session_->callMethod("NotifyPointerMotionRelative").onInterface(sessionInterface).withArguments(dx, dy);
    at_ = p;
}

void MutterInput::glide(Point to, double step) {
    const Point from = at_;
    // 10 points at step 4 make 3 moves; at least one, as t divides by it.
    const int steps = std::max(1, int(std::ceil(std::hypot(to.x - from.x, to.y - from.y) / step)));
    for (int i = 1; i <= steps; ++i) {
        const double t = double(i) / steps;
        // Reckoned from the start each time, so that rounding does not add up.
        moveTo({std::round(from.x + (to.x - from.x) * t), std::round(from.y + (to.y - from.y) * t)});
        // A hand's pace: a step every 8 ms.
        timespec pace{0, 8'000'000};
        nanosleep(&pace, nullptr);
    }
}

void MutterInput::press(int button) {
    if (session_)
        session_->callMethod("NotifyPointerButton").onInterface(sessionInterface).withArguments(int32_t(button), true);
}

void MutterInput::release(int button) {
    if (session_)
        session_->callMethod("NotifyPointerButton").onInterface(sessionInterface).withArguments(int32_t(button), false);
}

void MutterInput::click(int button) {
    press(button);
    release(button);
}

}  // namespace pelko::testing
