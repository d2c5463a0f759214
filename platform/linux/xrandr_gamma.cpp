/*
 * Moves gamma ramps between float tables and the X server's 16-bit ones through blocking RandR
 * requests. The ids that active() yields are the controllers that read() and write() take. A
 * failed request shows as a null reply and ends in an empty list, an empty optional or false.
 * Nothing but the connection is kept between calls, so each call asks the server afresh.
 */
#include "platform/linux/xrandr_gamma.h"

#include <xcb/randr.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "platform/x11/x11_connection.h"

namespace pelko::platform {

namespace {
// xcb allocates replies with malloc, so they go back through free, on early returns too.
template <class T>
struct Reply {
    T* p;
    ~Reply() { std::free(p); }
};
}  // namespace

std::vector<uint32_t> XRandrGamma::active() {
    std::vector<uint32_t> out;
    auto* c = x_.raw();
    Reply<xcb_randr_get_screen_resources_current_reply_t> res{
        xcb_randr_get_screen_resources_current_reply(c, xcb_randr_get_screen_resources_current(c, x_.root()), nullptr)};
    if (!res.p) return out;
    // This array lies inside the reply, so res has to outlive the loop.
    const xcb_randr_crtc_t* crtcs = xcb_randr_get_screen_resources_current_crtcs(res.p);
    int count = xcb_randr_get_screen_resources_current_crtcs_length(res.p);
    for (int i = 0; i < count; ++i) {
        Reply<xcb_randr_get_crtc_info_reply_t> info{
            xcb_randr_get_crtc_info_reply(c, xcb_randr_get_crtc_info(c, crtcs[i], res.p->config_timestamp), nullptr)};
        if (info.p && info.p->mode != XCB_NONE && info.p->num_outputs > 0) out.push_back(crtcs[i]);
    }
    return out;
}

std::optional<GammaTable> XRandrGamma::read(uint32_t id) {
    auto* c = x_.raw();
    Reply<xcb_randr_get_crtc_gamma_reply_t> g{
        xcb_randr_get_crtc_gamma_reply(c, xcb_randr_get_crtc_gamma(c, id), nullptr)};
    if (!g.p || g.p->size < 2) return std::nullopt;
    int n = g.p->size;
    // channel reads n values from each array, so all three lengths are checked against the stated
    // size first.
    if (xcb_randr_get_crtc_gamma_red_length(g.p) < n || xcb_randr_get_crtc_gamma_green_length(g.p) < n ||
        xcb_randr_get_crtc_gamma_blue_length(g.p) < n)
        return std::nullopt;
    auto channel = [n](const uint16_t* v) {
        std::vector<float> out(static_cast<size_t>(n));
        for (int i = 0; i < n; ++i) out[size_t(i)] = float(v[i] / 65535.0);
        return out;
    };
    return GammaTable{channel(xcb_randr_get_crtc_gamma_red(g.p)), channel(xcb_randr_get_crtc_gamma_green(g.p)),
                      channel(xcb_randr_get_crtc_gamma_blue(g.p))};
}

bool XRandrGamma::write(uint32_t id, const GammaTable& t) {
    auto* c = x_.raw();
    Reply<xcb_randr_get_crtc_gamma_size_reply_t> size{
        xcb_randr_get_crtc_gamma_size_reply(c, xcb_randr_get_crtc_gamma_size(c, id), nullptr)};
    const size_t n = t.size();
    if (!size.p || size.p->size != n || n < 2 || t.green.size() != n || t.blue.size() != n) return false;
    auto channel = [](const std::vector<float>& v) {
        std::vector<uint16_t> out(v.size());
        for (size_t i = 0; i < v.size(); ++i) {
            // NaN and the infinities become 0 before the clamp, as lround needs a finite value.
            // 0.5 gives 32767.5, rounded to 32768, and 2.0 is held at 65535.
            double f = std::isfinite(v[i]) ? v[i] : 0.0;
            out[i] = uint16_t(std::lround(std::clamp(f, 0.0, 1.0) * 65535.0));
        }
        return out;
    };
    auto r = channel(t.red), g = channel(t.green), b = channel(t.blue);
    // n equals the server's 16-bit size by now, so the cast loses nothing. The checked form lets
    // xcb_request_check wait for the server's verdict; the error it returns is the caller's to
    // free.
    auto cookie = xcb_randr_set_crtc_gamma_checked(c, id, uint16_t(n), r.data(), g.data(), b.data());
    if (auto* error = xcb_request_check(c, cookie)) {
        std::free(error);
        return false;
    }
    return true;
}

}  // namespace pelko::platform
