#include "platform/linux/xrandr_screens.h"

#include <xcb/randr.h>

#include <cstdlib>
#include <string_view>

namespace pelko::platform {

namespace {

template <class T>
struct Reply {
    T* p;
    explicit Reply(T* r) : p(r) {}
    ~Reply() { std::free(p); }
    Reply(const Reply&) = delete;
    Reply& operator=(const Reply&) = delete;
    T* operator->() const { return p; }
    explicit operator bool() const { return p != nullptr; }
};

bool looksBuiltIn(std::string_view name) {
    return name.starts_with("eDP") || name.starts_with("LVDS") || name.starts_with("DSI");
}

}  // namespace

XRandrScreens::XRandrScreens(X11Connection& connection) : connection_(connection) {
    auto* c = connection.raw();
    randrEventBase_ = connection.firstEvent(&xcb_randr_id);
    if (randrEventBase_) {
        // The server answers RandR requests only after the client said which version it speaks.
        Reply version(xcb_randr_query_version_reply(c, xcb_randr_query_version(c, 1, 3), nullptr));
        hasRandr_ = version && (version->major_version > 1 || version->minor_version >= 3);
    }
    if (hasRandr_) {
        xcb_randr_select_input(c, connection.root(),
                               XCB_RANDR_NOTIFY_MASK_SCREEN_CHANGE | XCB_RANDR_NOTIFY_MASK_CRTC_CHANGE |
                                   XCB_RANDR_NOTIFY_MASK_OUTPUT_CHANGE);
        connection.flush();
        events_ = connection.events.subscribe([this](xcb_generic_event_t* const& event) {
            uint8_t type = event->response_type & 0x7f;
            if (type == randrEventBase_ + XCB_RANDR_SCREEN_CHANGE_NOTIFY ||
                type == randrEventBase_ + XCB_RANDR_NOTIFY) {
                updateGeometry();
                screensChanged.send();
            }
        });
    }
    updateGeometry();
}

void XRandrScreens::updateGeometry() {
    auto primary = outputs().front().pixels;
    auto geometry = connection_.geometry();
    geometry.primaryBottom = primary.y + primary.height;
    connection_.setGeometry(geometry);
}

std::vector<XRandrScreens::Output> XRandrScreens::outputs() const {
    auto* c = connection_.raw();
    std::vector<Output> list;
    if (hasRandr_) {
        Reply resources(xcb_randr_get_screen_resources_current_reply(
            c, xcb_randr_get_screen_resources_current(c, connection_.root()), nullptr));
        if (resources) {
            Reply primaryReply(
                xcb_randr_get_output_primary_reply(c, xcb_randr_get_output_primary(c, connection_.root()), nullptr));
            uint32_t primary = primaryReply ? primaryReply->output : 0;
            const xcb_randr_output_t* ids = xcb_randr_get_screen_resources_current_outputs(resources.p);
            int count = xcb_randr_get_screen_resources_current_outputs_length(resources.p);
            for (int i = 0; i < count; ++i) {
                Reply info(xcb_randr_get_output_info_reply(
                    c, xcb_randr_get_output_info(c, ids[i], resources->config_timestamp), nullptr));
                if (!info || info->connection != XCB_RANDR_CONNECTION_CONNECTED || info->crtc == XCB_NONE) continue;
                Reply crtc(xcb_randr_get_crtc_info_reply(
                    c, xcb_randr_get_crtc_info(c, info->crtc, resources->config_timestamp), nullptr));
                if (!crtc || crtc->width == 0 || crtc->height == 0) continue;
                std::string name(reinterpret_cast<const char*>(xcb_randr_get_output_info_name(info.p)),
                                 size_t(xcb_randr_get_output_info_name_length(info.p)));
                Output o{ids[i], std::move(name), {crtc->x, crtc->y, crtc->width, crtc->height}};
                if (ids[i] == primary)
                    list.insert(list.begin(), std::move(o));
                else
                    list.push_back(std::move(o));
            }
        }
    }
    if (list.empty()) {
        auto* screen = connection_.screen();
        list.push_back({1, "screen", {0, 0, screen->width_in_pixels, screen->height_in_pixels}});
    }
    return list;
}

std::vector<ScreenInfo> XRandrScreens::screens() const {
    std::vector<ScreenInfo> out;
    const auto& geometry = connection_.geometry();
    for (auto& o : outputs()) {
        ScreenInfo info;
        info.number = o.id;
        info.builtIn = looksBuiltIn(o.name);
        info.name = o.name;
        info.frame = geometry.toPoints(o.pixels);
        info.visibleFrame = info.frame;
        info.backingScale = geometry.scale;
        out.push_back(std::move(info));
    }
    return out;
}

Point XRandrScreens::pointer() const {
    auto* c = connection_.raw();
    Reply reply(xcb_query_pointer_reply(c, xcb_query_pointer(c, connection_.root()), nullptr));
    if (!reply) return {};
    return connection_.geometry().toPoints(reply->root_x, reply->root_y);
}

}  // namespace pelko::platform
