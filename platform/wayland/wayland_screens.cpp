/*
 * Builds the screen list afresh from the connection's outputs on each call, so a listener that
 * asks again after `screensChanged` reads the connection's current state.
 */
#include "platform/wayland/wayland_screens.h"

#include "platform/desktop_scale.h"
#include "platform/global_input.h"

namespace pelko::platform {

WaylandScreens::WaylandScreens(WaylandConnection& connection) : connection_(connection) {
    changes_ = connection.outputsChanged.subscribe([this] { screensChanged.send(); });
}

bool WaylandScreens::isBuiltIn(const std::string& connector) {
    return isBuiltInConnector(connector);
}

std::vector<ScreenInfo> WaylandScreens::screens() const {
    std::vector<ScreenInfo> out;
    for (const WaylandOutput* o : connection_.outputs()) {
        ScreenInfo s;
        s.number = o->globalName;
        s.name = o->name;
        s.frame = connection_.toGlobal(o->logical);
        s.visibleFrame = s.frame;
        s.builtIn = isBuiltIn(o->name);
        // PELKO_SCALE wins over the output's own scale: 1.5 there on an output at 1 gives 1.5, and
        // the frame stays the same.
        s.backingScale = desktopScale({.outputScale = o->scale});
        out.push_back(std::move(s));
    }
    return out;
}

Point WaylandScreens::pointer() const {
    return GlobalInput::shared().mouseLocation();
}

}  // namespace pelko::platform
