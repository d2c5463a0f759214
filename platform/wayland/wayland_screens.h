// The screens of a Wayland desktop, from wl_output and xdg-output, in the compositor's order
// (the first is the main one). A screen is built in when its connector is a laptop's panel
// (eDP, LVDS). The compositor keeps its bars' room to itself, so a screen's visible frame is
// the whole screen.
#pragma once

#include "platform/screens.h"
#include "platform/wayland/wayland_connection.h"

namespace pelko::platform {

class WaylandScreens final : public ScreensService {
public:
    explicit WaylandScreens(WaylandConnection& connection);
    std::vector<ScreenInfo> screens() const override;
    // The pointer as the global input knows it (over the program's surfaces only).
    Point pointer() const override;

    static bool isBuiltIn(const std::string& connector);

private:
    WaylandConnection& connection_;
    Subscription changes_;
};

}  // namespace pelko::platform
