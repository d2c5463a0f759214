// The system's search window, which the notch may hang under itself on Command-Space. The
// rules find it in the window server's list (a window of its owner processes, above the normal
// layer and more than 40 points high), wait until it has settled (narrower than 0.8 of the
// narrowest screen, for up to 1.6 s, looking every 16 ms), remember its first origin under
// "spotlightOriginalOrigin" and move it through Accessibility.
//
// Linux desktops have no such window: the standing window server lists none, so placing and
// restoring end at once without doing anything. Tests give the rules a memory window server;
// the notch controller's own tests replace the whole service with one that records requests.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/geometry.h"
#include "platform/run_loop.h"

namespace pelko {

class SpotlightWindow {
public:
    // The window server and Accessibility, as far as the search window needs them. Coordinates
    // are the window server's global ones (the main screen's top-left, y down).
    class WindowServer {
    public:
        struct Window {
            int ownerPID = 0;
            int layer = 0;
            Rect bounds;
        };
        virtual ~WindowServer() = default;
        // On-screen windows without desktop elements, front to back; none when unreadable.
        virtual std::optional<std::vector<Window>> onScreenWindows() = 0;
        // The process's Accessibility windows, by handle, first first.
        virtual std::vector<int> accessibilityWindows(int pid) = 0;
        // Sets a window's "AXPosition"; the result is not looked at.
        virtual void setPosition(int pid, int window, Point position) = 0;
    };

    class Service {
    public:
        virtual ~Service() = default;
        virtual std::optional<Rect> frame() const = 0;
        // Asynchronous: the returned handle stops the wait when cancelled.
        virtual platform::Cancellable placeWhenSettled(double centerX, double top) = 0;
        virtual platform::Cancellable restoreOriginalPosition() = 0;
    };

    // The search window's bounds while it shows; none when it does not.
    static std::optional<Rect> frame() { return service().frame(); }
    // Centres the settled window on x with its top at the distance from the primary screen's
    // top (top-down points), remembering where it first stood.
    static platform::Cancellable placeWhenSettled(double centerX, double top) {
        return service().placeWhenSettled(centerX, top);
    }
    // Moves the window back to where it first stood, when that is remembered, and forgets it.
    static platform::Cancellable restoreOriginalPosition() { return service().restoreOriginalPosition(); }

    static Service& service();
    // nullptr restores the standing one (the rules on the window server).
    static void setService(Service* service);
    static WindowServer& windowServer();
    // nullptr restores the standing one (no windows).
    static void setWindowServer(WindowServer* server);

    // The rules, exposed for their tests.
    static constexpr const char* originKey = "spotlightOriginalOrigin";
    static constexpr double settleTimeout = 1.6, settlePoll = 0.016;
    // The owners' processes: "com.apple.campo" first, then "com.apple.Spotlight".
    static std::vector<int> processes();
    // 0.8 of the narrowest screen, 800 without screens.
    static double widthLimit();
    static double targetX(double centerX, double width);
    // The platform's texts of a point: "{612, 33}" stored, "(612.0, 33.0)" logged.
    static std::string storedPoint(Point p);
    static std::optional<Point> parseStoredPoint(const std::string& text);
    static std::string describedPoint(Point p);
};

class MemorySpotlightWindow final : public SpotlightWindow::Service {
public:
    struct Placement {
        double centerX, top;
        bool operator==(const Placement&) const = default;
    };

    std::optional<Rect> frame() const override { return shownFrame; }
    platform::Cancellable placeWhenSettled(double centerX, double top) override {
        placements.push_back({centerX, top});
        return {};
    }
    platform::Cancellable restoreOriginalPosition() override {
        ++restores;
        return {};
    }

    std::optional<Rect> shownFrame;
    std::vector<Placement> placements;
    int restores = 0;
};

// A window server of windows that tests place and move; setPosition moves the bounds of the
// listed window with the same owner and handle.
class MemoryWindowServer final : public SpotlightWindow::WindowServer {
public:
    struct Entry {
        Window window;
        int handle = 1;  // its Accessibility handle
    };
    std::optional<std::vector<Window>> onScreenWindows() override;
    std::vector<int> accessibilityWindows(int pid) override;
    void setPosition(int pid, int window, Point position) override;

    std::vector<Entry> windows;  // front to back
    bool readable = true;
    struct Move {
        int pid, window;
        Point position;
        bool operator==(const Move&) const = default;
    };
    std::vector<Move> moves;
};

}  // namespace pelko
