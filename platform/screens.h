// The connected screens and the pointer, in global coordinates in points
// (origin at the bottom left of the primary screen, y upwards).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/geometry.h"
#include "platform/published.h"

namespace pelko::platform {

// Whether a connector's name is a laptop's own panel's (eDP, LVDS, DSI), for the X and the
// Wayland screens alike.
bool isBuiltInConnector(std::string_view name);

struct ScreenInfo {
    uint32_t number = 0;  // the display number
    std::string name;
    Rect frame;
    Rect visibleFrame;  // the frame less the menu bar
    bool builtIn = false;
    // The menu-bar strip left and right of a camera housing; absent on screens without one.
    std::optional<Rect> auxiliaryTopLeftArea;
    std::optional<Rect> auxiliaryTopRightArea;
    double topSafeInset = 0;
    double backingScale = 1;
    bool operator==(const ScreenInfo&) const = default;
};

class ScreensService {
public:
    virtual ~ScreensService() = default;
    // In the system's order: the first is the main screen (the one with the menu bar).
    virtual std::vector<ScreenInfo> screens() const = 0;
    virtual Point pointer() const = 0;
    // Fires after the screen list or a screen's geometry changed.
    Signal<> screensChanged;

    static ScreensService& shared();
    static void setShared(ScreensService* service);

    // A window of the size centred on the main screen's visible part; at the origin when there
    // is no screen.
    Rect centredOnMain(Size size) const;
};

// Screens that tests (and the picture modes) set.
class MemoryScreens final : public ScreensService {
public:
    std::vector<ScreenInfo> screens() const override { return list; }
    Point pointer() const override { return pointerAt; }
    void setScreens(std::vector<ScreenInfo> s) {
        list = std::move(s);
        screensChanged.send();
    }

    std::vector<ScreenInfo> list;
    Point pointerAt;
};

}  // namespace pelko::platform
