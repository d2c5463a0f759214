// The screens of an X display through XRandR: one screen per connected output with a mode,
// the primary output first (it carries the desktop's menu bar and is the main screen).
// X has no camera housings, so no screen has auxiliary top areas; panels (eDP, LVDS, DSI)
// count as built in. It tells the connection where the primary screen's bottom lies, so the
// windows and the global input share its coordinates.
#pragma once

#include <string>
#include <vector>

#include "platform/screens.h"
#include "platform/x11/x11_connection.h"

namespace pelko::platform {

class XRandrScreens final : public ScreensService {
public:
    explicit XRandrScreens(X11Connection& connection);

    std::vector<ScreenInfo> screens() const override;
    Point pointer() const override;

private:
    struct Output {
        uint32_t id;
        std::string name;
        xcb_rectangle_t pixels;  // y downwards from the root's top
    };
    // Connected outputs with a mode, the primary first; the root window when there are none.
    std::vector<Output> outputs() const;
    void updateGeometry();

    X11Connection& connection_;
    uint8_t randrEventBase_ = 0;
    bool hasRandr_ = false;
    Subscription events_;
};

}  // namespace pelko::platform
