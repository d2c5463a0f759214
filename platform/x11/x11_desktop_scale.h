// The desktop's scale on X: read from the settings daemon's XSETTINGS and the root window's
// resources (the rule is platform/desktop_scale.h's), set on the connection at start and again
// whenever the daemon or the resources change, so that every window, screen and pointer of the
// program follows it. The pointer's theme and size come from the same places.
#pragma once

#include <xcb/xcb.h>

#include <optional>

#include "platform/desktop_scale.h"
#include "platform/published.h"
#include "platform/x11/x11_connection.h"
#include "platform/x11/x11_settings.h"

namespace pelko::platform {

class X11DesktopScale {
public:
    explicit X11DesktopScale(X11Connection& connection);
    ~X11DesktopScale();
    X11DesktopScale(const X11DesktopScale&) = delete;
    X11DesktopScale& operator=(const X11DesktopScale&) = delete;

    double scale() const { return scale_; }
    const DesktopScaleHints& hints() const { return hints_; }
    // What the daemon said last (none: no daemon runs).
    const std::optional<XSettings>& settings() const { return settings_; }

    // What the desktop says of its scale and pointer, from its settings and resources.
    static DesktopScaleHints hintsFrom(const std::optional<XSettings>& settings, const XResources& resources);
    static CursorStyle cursorStyleFrom(const std::optional<XSettings>& settings, const XResources& resources,
                                       double hinted, double scale);

private:
    void handle(xcb_generic_event_t* event);
    // Follows the daemon that owns the selection now.
    void watchOwner();
    void readSettings();
    void apply();

    X11Connection& connection_;
    xcb_atom_t selection_ = XCB_NONE, settingsAtom_ = XCB_NONE, managerAtom_ = XCB_NONE;
    xcb_window_t owner_ = XCB_NONE;
    std::optional<XSettings> settings_;
    XResources resources_;
    DesktopScaleHints hints_;
    double scale_ = 1;
    Subscription events_;
};

}  // namespace pelko::platform
