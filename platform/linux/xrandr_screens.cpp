/*
 * Lists an X display's outputs as screens and announces their changes. The constructor subscribes
 * to RandR and root property events, then stores the work area and passes the primary output's
 * bottom edge to the connection. A later event refreshes the one it concerns before screensChanged
 * goes out, so a listener that calls screens() at once gets frames on the new geometry. outputs()
 * asks the server anew on each call, while the work area comes from the cached workArea_. Pixels
 * become points through the connection's geometry.
 */
#include "platform/linux/xrandr_screens.h"

#include <xcb/randr.h>

#include <algorithm>
#include <cstdlib>
#include <string_view>

namespace pelko::platform {

namespace {

// Owns one reply that xcb allocated with malloc; copying is off, since two owners would free it
// twice.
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

}  // namespace

XRandrScreens::XRandrScreens(X11Connection& connection) : connection_(connection) {
    auto* c = connection.raw();
    // An event base of zero is taken as a server without RandR; outputs() then falls back to the
    // root window.
    randrEventBase_ = connection.firstEvent(&xcb_randr_id);
    if (randrEventBase_) {
        // The server answers RandR requests only after the client said which version it speaks.
        Reply version(xcb_randr_query_version_reply(c, xcb_randr_query_version(c, 1, 3), nullptr));
        // Version 1.3 brought the current-resources and primary-output requests that outputs()
        // sends: 1.2 is refused, 1.3 and 1.5 pass by the minor number, 2.0 by the major one.
        hasRandr_ = version && (version->major_version > 1 || version->minor_version >= 3);
    }
    if (hasRandr_)
        xcb_randr_select_input(c, connection.root(),
                               XCB_RANDR_NOTIFY_MASK_SCREEN_CHANGE | XCB_RANDR_NOTIFY_MASK_CRTC_CHANGE |
                                   XCB_RANDR_NOTIFY_MASK_OUTPUT_CHANGE);
    workAreaAtom_ = connection.atom("_NET_WORKAREA");
    desktopAtom_ = connection.atom("_NET_CURRENT_DESKTOP");
    // Property changes are selected before the first readWorkArea(), so a change that falls
    // between the two still arrives as an event.
    connection.addRootEvents(XCB_EVENT_MASK_PROPERTY_CHANGE);
    connection.flush();
    events_ = connection.events.subscribe([this](xcb_generic_event_t* const& event) {
        // The top bit marks events that a client sent with SendEvent; it is masked off so that the
        // type compares equal either way.
        uint8_t type = event->response_type & 0x7f;
        if (hasRandr_ &&
            (type == randrEventBase_ + XCB_RANDR_SCREEN_CHANGE_NOTIFY || type == randrEventBase_ + XCB_RANDR_NOTIFY)) {
            updateGeometry();
            screensChanged.send();
        } else if (type == XCB_PROPERTY_NOTIFY) {
            auto* p = reinterpret_cast<xcb_property_notify_event_t*>(event);
            if (p->window != connection_.root() || (p->atom != workAreaAtom_ && p->atom != desktopAtom_)) return;
            auto area = readWorkArea();
            // Two missing areas count as equal, and !a stops before either is dereferenced. A
            // property rewritten with the same values is thus not announced.
            auto same = [](const auto& a, const auto& b) {
                return a.has_value() == b.has_value() &&
                       (!a || (a->x == b->x && a->y == b->y && a->width == b->width && a->height == b->height));
            };
            if (same(area, workArea_)) return;
            workArea_ = area;
            screensChanged.send();
        }
    });
    // The same screens measure other points at another scale.
    rescaled_ = connection.scaleChanged.subscribe([this] { screensChanged.send(); });
    // These two come last because they use the atoms and hasRandr_ set above.
    workArea_ = readWorkArea();
    updateGeometry();
}

// Reads the current desktop's number, then the list of areas, four 32-bit values to a desktop and
// at most 64 desktops. Without a desktop number the first area is used.
std::optional<xcb_rectangle_t> XRandrScreens::readWorkArea() const {
    auto* c = connection_.raw();
    uint32_t desktop = 0;
    Reply current(xcb_get_property_reply(
        c, xcb_get_property(c, 0, connection_.root(), desktopAtom_, XCB_ATOM_CARDINAL, 0, 1), nullptr));
    if (current && current->format == 32 && xcb_get_property_value_length(current.p) == 4)
        desktop = *static_cast<const uint32_t*>(xcb_get_property_value(current.p));
    Reply area(xcb_get_property_reply(
        c, xcb_get_property(c, 0, connection_.root(), workAreaAtom_, XCB_ATOM_CARDINAL, 0, 4 * 64), nullptr));
    // Waiting for a reply can move events from the socket into xcb's queue, where the socket no
    // longer signals them, so a dispatch is scheduled ahead of every return.
    connection_.scheduleDispatch();
    if (!area || area->format != 32) return std::nullopt;
    const auto* values = static_cast<const uint32_t*>(xcb_get_property_value(area.p));
    // Sixteen bytes make one area: eight values are 32 bytes, so count is 2 and desktop 1 starts
    // at values + 4. A desktop past the end takes the first area.
    const auto count = uint32_t(xcb_get_property_value_length(area.p) / 16);
    if (count == 0) return std::nullopt;
    const uint32_t* r = values + 4 * (desktop < count ? desktop : 0);
    // Values too large for the int16_t and uint16_t fields would wrap in the casts below, so they
    // are refused, as is an area without width or height.
    if (r[2] == 0 || r[3] == 0 || r[0] > 0x7fff || r[1] > 0x7fff || r[2] > 0xffff || r[3] > 0xffff) return std::nullopt;
    return xcb_rectangle_t{int16_t(r[0]), int16_t(r[1]), uint16_t(r[2]), uint16_t(r[3])};
}

// front() is valid because outputs() adds the root window when its list is empty. The geometry is
// copied and set whole, so the scale stays as it was.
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
            // 0 matches no output, so without a primary the server's order stands.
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
                // The name comes with a length and no terminating zero.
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
    const auto& area = workArea_;
    for (auto& o : outputs()) {
        ScreenInfo info;
        info.number = o.id;
        info.builtIn = isBuiltInConnector(o.name);
        info.name = o.name;
        info.frame = geometry.toPoints(o.pixels);
        info.visibleFrame = info.frame;
        if (area) {
            // The work area is one rectangle for the whole root, so each output takes its overlap
            // with it. For an output of 1280 by 800 pixels and an area of 1280 by 736 at y 64, top
            // is 64 and bottom 800, hence a height of 736. Without an overlap the full frame
            // stays.
            const int left = std::max<int>(o.pixels.x, area->x), top = std::max<int>(o.pixels.y, area->y);
            const int right = std::min(o.pixels.x + o.pixels.width, area->x + area->width);
            const int bottom = std::min(o.pixels.y + o.pixels.height, area->y + area->height);
            if (right > left && bottom > top)
                info.visibleFrame = geometry.toPoints(
                    xcb_rectangle_t{int16_t(left), int16_t(top), uint16_t(right - left), uint16_t(bottom - top)});
        }
        info.backingScale = geometry.scale;
        out.push_back(std::move(info));
    }
    return out;
}

// Asks the server on each call; a failed query gives a default-constructed Point.
Point XRandrScreens::pointer() const {
    auto* c = connection_.raw();
    Reply reply(xcb_query_pointer_reply(c, xcb_query_pointer(c, connection_.root()), nullptr));
    if (!reply) return {};
    return connection_.geometry().toPoints(reply->root_x, reply->root_y);
}

}  // namespace pelko::platform
