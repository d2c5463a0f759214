#include "platform/x11/x11_frontmost_app.h"

#include <cstdlib>
#include <cstring>

#include "platform/running_apps.h"
#include "platform/x11/x11_connection.h"

namespace pelko::platform {

X11FrontmostApp::X11FrontmostApp(X11Connection& connection) : x_(connection) {
    active_ = x_.atom("_NET_ACTIVE_WINDOW");
    x_.addRootEvents(XCB_EVENT_MASK_PROPERTY_CHANGE);
    lastWindow_ = cardinal(x_.root(), active_, XCB_ATOM_WINDOW).value_or(0);
    events_ = x_.events.subscribe([this](xcb_generic_event_t* const& e) {
        if ((e->response_type & 0x7f) != XCB_PROPERTY_NOTIFY) return;
        auto* n = reinterpret_cast<xcb_property_notify_event_t*>(e);
        if (n->window != x_.root() || n->atom != active_) return;
        uint32_t window = cardinal(x_.root(), active_, XCB_ATOM_WINDOW).value_or(0);
        x_.scheduleDispatch();
        if (window == lastWindow_) return;
        lastWindow_ = window;
        activated.send();
    });
}

std::optional<uint32_t> X11FrontmostApp::cardinal(uint32_t window, uint32_t property, uint32_t type) {
    auto* c = x_.raw();
    auto* reply = xcb_get_property_reply(c, xcb_get_property(c, 0, window, property, type, 0, 1), nullptr);
    if (!reply) return std::nullopt;
    std::optional<uint32_t> out;
    if (reply->format == 32 && xcb_get_property_value_length(reply) >= 4) {
        uint32_t v;
        std::memcpy(&v, xcb_get_property_value(reply), 4);
        out = v;
    }
    std::free(reply);
    return out;
}

std::optional<FrontApp> X11FrontmostApp::current() {
    auto window = cardinal(x_.root(), active_, XCB_ATOM_WINDOW);
    if (!window || *window == 0) return std::nullopt;
    auto pid = cardinal(*window, x_.atom("_NET_WM_PID"), XCB_ATOM_CARDINAL);
    x_.scheduleDispatch();
    if (!pid || *pid == 0) return std::nullopt;
    auto& apps = RunningApps::shared();
    auto app = apps.app(int(*pid));
    if (!app) return std::nullopt;
    return FrontApp{app->bundleID, apps.localizedName(int(*pid))};
}

}  // namespace pelko::platform
