// The system's search window, which the notch may hang under itself. Linux desktops have no
// such window: the standing service finds none, so placing and restoring end at once without
// doing anything. Tests install a memory service that has a window and records the requests.
#pragma once

#include <optional>
#include <vector>

#include "platform/geometry.h"
#include "platform/run_loop.h"

namespace pelko {

class SpotlightWindow {
public:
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
    // Moves the window back to where it first stood, when that is remembered.
    static platform::Cancellable restoreOriginalPosition() { return service().restoreOriginalPosition(); }

    static Service& service();
    // nullptr restores the standing one (no window).
    static void setService(Service* service);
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

}  // namespace pelko
