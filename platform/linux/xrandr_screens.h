// The screens of an X display through XRandR: one screen per connected output with a mode,
// the primary output first (it carries the desktop's menu bar and is the main screen).
// X has no camera housings, so no screen has auxiliary top areas; panels (eDP, LVDS, DSI)
// count as built in. It tells the connection where the primary screen's bottom lies, so the
// windows and the global input share its coordinates. Frames are in points at the desktop's
// scale; a screen's visible frame leaves out what the window manager's work area does (the
// desktop's top bar), and both follow a new scale or work area.
#pragma once

#include <optional>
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
    // The window manager's work area on the current desktop, in root pixels; none without one.
    std::optional<xcb_rectangle_t> readWorkArea() const;

    X11Connection& connection_;
    uint8_t randrEventBase_ = 0;
    bool hasRandr_ = false;
    xcb_atom_t workAreaAtom_ = XCB_NONE, desktopAtom_ = XCB_NONE;
    std::optional<xcb_rectangle_t> workArea_;
    Subscription events_, rescaled_;
};

}  // namespace pelko::platform
