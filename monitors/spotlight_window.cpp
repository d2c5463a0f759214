/*
 * Finds the search window in the window server's list, waits for it to settle and moves it through
 * its owner's first Accessibility window. Placing and restoring share one waiter, settledFrame,
 * which answers inside the call when the window is already narrow enough and otherwise from a
 * timer on the main loop. What links the two is the origin kept in the defaults: placing writes it
 * only when none is there, and restoring reads and then removes it. The service and the window
 * server both come from replaceable slots, so the rules ask for the current server at each use.
 */
#include "monitors/spotlight_window.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <memory>

#include "core/diagnostic_log.h"
#include "platform/defaults.h"
#include "platform/running_apps.h"
#include "platform/screens.h"
#include "platform/service_slot.h"

namespace pelko {

namespace {

class NoWindows final : public SpotlightWindow::WindowServer {
public:
    // An empty list rather than none: the windows were read and there are none. searchFrame ends
    // without a frame either way.
    std::optional<std::vector<Window>> onScreenWindows() override { return std::vector<Window>{}; }
    std::vector<int> accessibilityWindows(int) override { return {}; }
    void setPosition(int, int, Point) override {}
};

struct Target {
    int pid, window;
};

// Owners are asked in the order of processes(), so a "com.apple.campo" window is taken before a
// "com.apple.Spotlight" one. An owner without windows is passed over.
std::optional<Target> axWindow() {
    auto& server = SpotlightWindow::windowServer();
    for (int pid : SpotlightWindow::processes()) {
        auto windows = server.accessibilityWindows(pid);
        if (!windows.empty()) return Target{pid, windows.front()};
    }
    return std::nullopt;
}

// The first match in the server's front-to-back order wins, whichever owner it belongs to. The
// height bound is strict: 40 is too low, 41 counts.
std::optional<Rect> searchFrame() {
    auto list = SpotlightWindow::windowServer().onScreenWindows();
    if (!list) return std::nullopt;
    auto owners = SpotlightWindow::processes();
    for (auto& w : *list)
        if (std::find(owners.begin(), owners.end(), w.ownerPID) != owners.end() && w.layer > 0 &&
            w.bounds.height() > 40)
            return w.bounds;
    return std::nullopt;
}

// Looks for a settled window every 16 ms until the deadline, then hands the frame (or none)
// on. The returned handle ends the wait; a cancelled wait hands nothing on.
platform::Cancellable settledFrame(std::function<void(std::optional<Rect>)> done) {
    auto& loop = platform::RunLoop::main();
    // The limit and the deadline are fixed when the wait starts, so a screen that comes or goes
    // meanwhile changes neither.
    const double limit = SpotlightWindow::widthLimit();
    const double deadline = loop.uptime() + SpotlightWindow::settleTimeout;
    auto settled = [limit]() -> std::optional<Rect> {
        auto f = searchFrame();
        if (f && f->width() < limit) return f;
        return std::nullopt;
    };
    // The first look needs no timer: done has already run when this returns, and the empty handle
    // has nothing to stop.
    if (auto f = settled()) {
        done(f);
        return {};
    }
    // The handle the caller keeps stops the timer; the timer's task keeps the handle alive.
    struct Handle final : platform::Cancellable::Entry {
        platform::Cancellable timer;
        void cancel() override { timer.cancel(); }
        bool active() const override { return timer.isActive(); }
    };
    auto handle = std::make_shared<Handle>();
    handle->timer = loop.repeating(SpotlightWindow::settlePoll, [&loop, settled, deadline, done, handle] {
        // A tick that still arrives after a cancel must not reach done.
        if (!handle->timer.isActive()) return;
        auto f = settled();
        // The window is looked at before the clock, so one that has settled by the tick after the
        // deadline still counts. Past the deadline an unsettled window falls through and done
        // receives none.
        if (!f && loop.uptime() < deadline) return;
        handle->timer.cancel();
        done(f);
    });
    // Only a weak reference goes out, so a caller that holds on to the result does not prolong the
    // life of the entry.
    return platform::Cancellable(std::weak_ptr<platform::Cancellable::Entry>(handle));
}

class Rules final : public SpotlightWindow::Service {
public:
    std::optional<Rect> frame() const override { return searchFrame(); }

    platform::Cancellable placeWhenSettled(double centerX, double top) override {
        // The numbers are captured by value because the callback may run long after this call has
        // returned.
        return settledFrame([centerX, top](std::optional<Rect> f) {
            if (!f) return;
            auto& defaults = platform::Defaults::standard();
            // Written before the move and only when absent: a second placement would otherwise
            // store the place the first one moved the window to. It is stored even when no move
            // turns out to be needed.
            if (!defaults.object(SpotlightWindow::originKey))
                defaults.set(SpotlightWindow::originKey, SpotlightWindow::storedPoint(f->origin));
            Point target{SpotlightWindow::targetX(centerX, f->width()), top};
            // Either axis being off by more than a point is enough to move. At (416.6, 33.9) with
            // target (416, 33) the window stays.
            bool move = std::fabs(f->minX() - target.x) > 1 || std::fabs(f->minY() - top) > 1;
            spotlightLog().notice("Spotlight settled at " + SpotlightWindow::describedPoint(f->origin) + ", target " +
                                  SpotlightWindow::describedPoint(target) + (move ? ", moving it" : ""));
            if (!move) return;
            if (auto w = axWindow()) SpotlightWindow::windowServer().setPosition(w->pid, w->window, target);
        });
    }

    platform::Cancellable restoreOriginalPosition() override {
        // With nothing remembered there is no wait at all.
        if (!platform::Defaults::standard().object(SpotlightWindow::originKey)) return {};
        return settledFrame([](std::optional<Rect> f) {
            if (!f) return;  // the stored origin stays for a later attempt
            auto& defaults = platform::Defaults::standard();
            // Read only now, after the wait, so the value is the one in force at the time of the
            // move.
            auto text = defaults.stringForKey(SpotlightWindow::originKey);
            auto origin = text ? SpotlightWindow::parseStoredPoint(*text) : std::nullopt;
            if (auto w = axWindow(); w && origin)
                SpotlightWindow::windowServer().setPosition(w->pid, w->window, *origin);
            // Once a settled window was found the origin is dropped, even if its text did not
            // parse or no Accessibility window was there to move.
            defaults.remove(SpotlightWindow::originKey);
        });
    }
};

// With fraction set, whole values get one decimal, so 33 gives "33.0"; otherwise the shortest text
// that reads back to the same double is used, "33" or "33.5". The 1e16 bound keeps the fixed form
// short enough for the buffer.
std::string number(double v, bool fraction) {
    if (fraction && std::isfinite(v) && v == std::trunc(v) && std::fabs(v) < 1e16) {
        char buf[64];
        std::snprintf(buf, sizeof buf, "%.1f", v);
        return buf;
    }
    char buf[64];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
    return ec == std::errc{} ? std::string(buf, end) : std::string("nan");
}

}  // namespace

SpotlightWindow::Service& SpotlightWindow::service() {
    static Rules rules;
    return platform::ServiceSlot<Service>::get(rules);
}

void SpotlightWindow::setService(Service* service) {
    platform::ServiceSlot<Service>::set(service);
}

SpotlightWindow::WindowServer& SpotlightWindow::windowServer() {
    static NoWindows none;
    return platform::ServiceSlot<WindowServer>::get(none);
}

void SpotlightWindow::setWindowServer(WindowServer* server) {
    platform::ServiceSlot<WindowServer>::set(server);
}

// The identifiers form the outer loop, so their order decides and not that of the running apps.
// Several processes with one identifier are all returned.
std::vector<int> SpotlightWindow::processes() {
    std::vector<int> out;
    auto apps = platform::RunningApps::shared().list();
    for (const char* id : {"com.apple.campo", "com.apple.Spotlight"})
        for (auto& a : apps)
            if (a.bundleID == id) out.push_back(a.pid);
    return out;
}

// Screens 1512 and 2560 wide give 0.8 * 1512 = 1209.6.
double SpotlightWindow::widthLimit() {
    auto screens = platform::ScreensService::shared().screens();
    if (screens.empty()) return 800;
    double narrowest = screens.front().frame.width();
    for (auto& s : screens) narrowest = std::min(narrowest, s.frame.width());
    return 0.8 * narrowest;
}

// Rounded to a whole point, halves away from zero: 756 - 681 / 2 = 415.5 becomes 416.
double SpotlightWindow::targetX(double centerX, double width) {
    return std::round(centerX - width / 2);
}

std::string SpotlightWindow::storedPoint(Point p) {
    return "{" + number(p.x, false) + ", " + number(p.y, false) + "}";
}

std::string SpotlightWindow::describedPoint(Point p) {
    return "(" + number(p.x, true) + ", " + number(p.y, true) + ")";
}

std::optional<Point> SpotlightWindow::parseStoredPoint(const std::string& text) {
    double x = 0, y = 0;
    char close = 0;
    // All three conversions must succeed and the last must be the closing brace, so "612, 33" and
    // a text cut off before the brace are refused. Spaces around the numbers are accepted.
    if (std::sscanf(text.c_str(), " {%lf ,%lf %c", &x, &y, &close) != 3 || close != '}') return std::nullopt;
    return Point{x, y};
}

std::optional<std::vector<SpotlightWindow::WindowServer::Window>> MemoryWindowServer::onScreenWindows() {
    if (!readable) return std::nullopt;
    std::vector<Window> out;
    for (auto& e : windows) out.push_back(e.window);
    return out;
}

// Does not look at readable, which governs the window list alone. Handles come in list order, and
// axWindow takes the first.
std::vector<int> MemoryWindowServer::accessibilityWindows(int pid) {
    std::vector<int> out;
    for (auto& e : windows)
        if (e.window.ownerPID == pid) out.push_back(e.handle);
    return out;
}

// The call is recorded even when no listed window matches. A match changes only its origin, never
// its size.
void MemoryWindowServer::setPosition(int pid, int window, Point position) {
    moves.push_back({pid, window, position});
    for (auto& e : windows)
        if (e.window.ownerPID == pid && e.handle == window) e.window.bounds.origin = position;
}

}  // namespace pelko
