/*
 * Connects to the compositor, binds the globals it offers and turns its C events into signals for
 * the rest of the program. Socket data wakes dispatch(), which runs the listeners; these keep the
 * outputs and the pointer's state in the connection, and pointerAt() sends pointer events on in
 * global points. Surfaces have to be registered with placeSurface() to get such events, and taken
 * out with forgetSurface() when they go. The connection also draws the cursor, raises surfaces
 * with activation tokens, and reports the loss of the compositor once, through the loop.
 */
#include "platform/wayland/wayland_connection.h"

#include <linux/input-event-codes.h>
#include <poll.h>
#include <wayland-client.h>
#include <wayland-cursor.h>
#include <wayland/ext-idle-notify-v1-client.h>
#include <wayland/fractional-scale-v1-client.h>
#include <wayland/idle-client.h>
#include <wayland/viewporter-client.h>
#include <wayland/wlr-data-control-unstable-v1-client.h>
#include <wayland/wlr-gamma-control-unstable-v1-client.h>
#include <wayland/xdg-activation-v1-client.h>
#define namespace namespace_  // the layer shell names an argument "namespace"
#include <wayland/wlr-layer-shell-unstable-v1-client.h>
#undef namespace
#include <wayland/xdg-decoration-unstable-v1-client.h>
#include <wayland/xdg-output-unstable-v1-client.h>
#include <wayland/xdg-shell-client.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>

#include "platform/system_log.h"
#include "platform/wayland/wayland_keyboard.h"

namespace pelko::platform {

// The desktop's pointer shapes, drawn on a surface of their own: the theme and size the desktop
// set (XCURSOR_THEME, XCURSOR_SIZE) unless the program was told others, each scale's images read
// at that many times the size so that the pointer keeps its size on a HiDPI screen.
class WaylandCursors {
public:
    // What the caller set wins over the environment. A size that is missing, not a number (atoi
    // gives 0) or above 256 ends as 24.
    WaylandCursors(wl_compositor* compositor, wl_shm* shm, WaylandCursorStyle style) : shm_(shm) {
        if (style.theme.empty())
            if (const char* theme = std::getenv("XCURSOR_THEME")) style.theme = theme;
        if (style.size <= 0)
            if (const char* s = std::getenv("XCURSOR_SIZE")) style.size = std::atoi(s);
        if (style.size <= 0 || style.size > 256) style.size = 24;
        style_ = std::move(style);
        surface_ = wl_compositor_create_surface(compositor);
    }
    // The surface goes before the themes, because the buffer attached to it belongs to a theme.
    ~WaylandCursors() {
        if (surface_) wl_surface_destroy(surface_);
        for (auto& [scale, theme] : themes_)
            if (theme) wl_cursor_theme_destroy(theme);
    }
    void show(wl_pointer* pointer, uint32_t serial, Cursor shape, int scale) {
        // The scale is also the key of the theme cache, so the clamp keeps that to eight themes at
        // most.
        scale = std::clamp(scale, 1, 8);
        wl_cursor_theme* theme = themeAt(scale);
        if (!theme || !pointer) return;
        wl_cursor* cursor = nullptr;
        // The names are tried in order, and the first one the theme has is shown. With none, the
        // pointer is left as it was.
        for (const char* name : cursorThemeNames(shape))
            if ((cursor = wl_cursor_theme_get_cursor(theme, name))) break;
        if (!cursor || cursor->image_count == 0) return;
        // Just the first image is used, so an animated shape stands still.
        wl_cursor_image* image = cursor->images[0];
        // The theme owns this buffer; it must not be destroyed here.
        wl_buffer* buffer = wl_cursor_image_get_buffer(image);
        if (!buffer) return;
        // A theme without images that large gives smaller ones: those are shown at scale 1.
        const int bufferScale = (image->width % unsigned(scale) == 0 && image->height % unsigned(scale) == 0 &&
                                 image->width >= unsigned(style_.size * scale * 3 / 4))
                                    ? scale
                                    : 1;
        // The hotspot is given in surface units, not pixels. With size 24 at scale 2 the least
        // width is 36: a 48 pixel image is shown at scale 2 and its hotspot 10 becomes 5, while a
        // 32 pixel image is shown at scale 1 with its hotspot unchanged.
        wl_pointer_set_cursor(pointer, serial, surface_, int32_t(image->hotspot_x) / bufferScale,
                              int32_t(image->hotspot_y) / bufferScale);
        wl_surface_set_buffer_scale(surface_, bufferScale);
        wl_surface_attach(surface_, buffer, 0, 0);
        wl_surface_damage_buffer(surface_, 0, 0, int32_t(image->width), int32_t(image->height));
        wl_surface_commit(surface_);
    }
    const WaylandCursorStyle& style() const { return style_; }

private:
    wl_cursor_theme* themeAt(int scale) {
        // A failed load stays in the map as null, so it is neither tried nor reported again for
        // that scale.
        auto [it, added] = themes_.try_emplace(scale, nullptr);
        if (added) {
            it->second = wl_cursor_theme_load(style_.theme.empty() ? nullptr : style_.theme.c_str(),
                                              style_.size * scale, shm_);
            if (!it->second)
                platformNotice("The cursor theme could not be read; the pointer keeps its shape over the notch");
        }
        return it->second;
    }

    wl_shm* shm_;
    WaylandCursorStyle style_;
    std::map<int, wl_cursor_theme*> themes_;
    wl_surface* surface_ = nullptr;
};

namespace {

MouseButton buttonOf(uint32_t code) {
    switch (code) {
        case BTN_LEFT:
            return MouseButton::left;
        case BTN_RIGHT:
            return MouseButton::right;
        case BTN_MIDDLE:
            return MouseButton::middle;
        default:
            return MouseButton::other;
    }
}

// Binding above the version on offer is a protocol error, which would end the connection, so the
// lower of the two is taken: 3 offered and 4 wanted binds 3.
template <typename T>
T* bind(wl_registry* registry, uint32_t name, const wl_interface* interface, uint32_t offered, uint32_t wanted) {
    return static_cast<T*>(wl_registry_bind(registry, name, interface, std::min(offered, wanted)));
}

}  // namespace

// The C listeners, each handing the event to the connection.
struct WaylandConnection::Listeners {
    static WaylandConnection& of(void* data) { return *static_cast<WaylandConnection*>(data); }

    static void global(void* data, wl_registry* registry, uint32_t name, const char* interface, uint32_t version) {
        auto& c = of(data);
        auto& g = c.globals_;
        // Kept for each global, bound below or not, so that offers() and bindGlobal() can answer
        // for interfaces this connection has no use for itself.
        c.offered_.push_back({interface, name, version});
        const std::string_view i = interface;
        if (i == wl_compositor_interface.name) {
            g.compositor = bind<wl_compositor>(registry, name, &wl_compositor_interface, version, 4);
        } else if (i == wl_shm_interface.name) {
            g.shm = bind<wl_shm>(registry, name, &wl_shm_interface, version, 1);
        } else if (i == wl_seat_interface.name && !g.seat) {
            g.seat = bind<wl_seat>(registry, name, &wl_seat_interface, version, 7);
            wl_seat_add_listener(g.seat, &seatListener, data);
        } else if (i == xdg_wm_base_interface.name) {
            g.wmBase = bind<xdg_wm_base>(registry, name, &xdg_wm_base_interface, version, 2);
            xdg_wm_base_add_listener(g.wmBase, &wmBaseListener, data);
        } else if (i == zxdg_output_manager_v1_interface.name) {
            g.outputManager = bind<zxdg_output_manager_v1>(registry, name, &zxdg_output_manager_v1_interface, version, 3);
            // Globals come in no set order. Outputs announced before this manager get their
            // xdg_output here, those after it in the wl_output branch.
            for (auto& o : c.outputs_) c.describeOutput(*o);
        } else if (i == zxdg_decoration_manager_v1_interface.name) {
            g.decorations = bind<zxdg_decoration_manager_v1>(registry, name, &zxdg_decoration_manager_v1_interface,
                                                            version, 1);
        } else if (i == zwlr_layer_shell_v1_interface.name) {
            g.layerShell = bind<zwlr_layer_shell_v1>(registry, name, &zwlr_layer_shell_v1_interface, version, 4);
            // The version in use rather than the one on offer: a compositor with version 5 gives 4
            // here.
            g.layerShellVersion = std::min(version, 4u);
        } else if (i == wp_viewporter_interface.name) {
            g.viewporter = bind<wp_viewporter>(registry, name, &wp_viewporter_interface, version, 1);
        } else if (i == wp_fractional_scale_manager_v1_interface.name) {
            g.fractionalScale = bind<wp_fractional_scale_manager_v1>(
                registry, name, &wp_fractional_scale_manager_v1_interface, version, 1);
        } else if (i == org_kde_kwin_idle_interface.name) {
            g.kdeIdle = bind<org_kde_kwin_idle>(registry, name, &org_kde_kwin_idle_interface, version, 1);
        } else if (i == ext_idle_notifier_v1_interface.name) {
            g.idleNotifier = bind<ext_idle_notifier_v1>(registry, name, &ext_idle_notifier_v1_interface, version, 1);
        } else if (i == zwlr_data_control_manager_v1_interface.name) {
            g.dataControl =
                bind<zwlr_data_control_manager_v1>(registry, name, &zwlr_data_control_manager_v1_interface, version, 1);
        } else if (i == zwlr_gamma_control_manager_v1_interface.name) {
            g.gammaControl =
                bind<zwlr_gamma_control_manager_v1>(registry, name, &zwlr_gamma_control_manager_v1_interface, version, 1);
        } else if (i == wl_data_device_manager_interface.name) {
            g.dataDevices = bind<wl_data_device_manager>(registry, name, &wl_data_device_manager_interface, version, 3);
            g.dataDevicesVersion = std::min(version, 3u);
        } else if (i == xdg_activation_v1_interface.name) {
            g.activation = bind<xdg_activation_v1>(registry, name, &xdg_activation_v1_interface, version, 1);
        } else if (i == wl_output_interface.name) {
            auto o = std::make_unique<WaylandOutput>();
            o->globalName = name;
            o->connection = &c;
            o->output = bind<wl_output>(registry, name, &wl_output_interface, version, 4);
            // The listener holds the output's bare address. That stays valid when outputs_ grows,
            // since the vector holds pointers and not the outputs themselves.
            wl_output_add_listener(o->output, &outputListener, o.get());
            c.describeOutput(*o);
            c.outputs_.push_back(std::move(o));
        }
    }
    static void globalRemove(void* data, wl_registry*, uint32_t name) {
        auto& c = of(data);
        auto it = std::find_if(c.outputs_.begin(), c.outputs_.end(),
                               [&](const auto& o) { return o->globalName == name; });
        // The name may be that of another kind of global; only outputs are taken down here.
        if (it == c.outputs_.end()) return;
        if ((*it)->xdgOutput) zxdg_output_v1_destroy((*it)->xdgOutput);
        wl_output_release((*it)->output);
        // Read before the erase, which frees the output. The signal goes out after it, so that a
        // handler asking outputs() no longer finds the screen.
        bool wasShown = (*it)->described;
        c.outputs_.erase(it);
        if (wasShown) c.outputsChanged.send();
    }

    static void ping(void*, xdg_wm_base* base, uint32_t serial) { xdg_wm_base_pong(base, serial); }

    // wl_output: the connector's name and the scale (xdg_output gives the logical place).
    static WaylandOutput& out(void* data) { return *static_cast<WaylandOutput*>(data); }
    static void outputGeometry(void*, wl_output*, int32_t, int32_t, int32_t, int32_t, int32_t, const char*,
                               const char*, int32_t) {}
    static void outputMode(void*, wl_output*, uint32_t, int32_t, int32_t, int32_t) {}
    static void outputScale(void* data, wl_output*, int32_t factor) { out(data).scale = std::max(1, factor); }
    static void outputName(void* data, wl_output*, const char* name) { out(data).name = name; }
    static void outputDescription(void*, wl_output*, const char*) {}
    static void outputDone(void* data, wl_output*);
    static void xdgPosition(void* data, zxdg_output_v1*, int32_t x, int32_t y) {
        out(data).logical.origin = {double(x), double(y)};
    }
    static void xdgSize(void* data, zxdg_output_v1*, int32_t w, int32_t h) {
        out(data).logical.size = {double(w), double(h)};
    }
    static void xdgDone(void*, zxdg_output_v1*) {}
    // A name from wl_output is kept; this one fills in when the compositor's wl_output is too old
    // to send any.
    static void xdgName(void* data, zxdg_output_v1*, const char* name) {
        if (out(data).name.empty()) out(data).name = name;
    }
    static void xdgDescription(void*, zxdg_output_v1*, const char*) {}

    static void capabilities(void* data, wl_seat*, uint32_t caps) { of(data).seatCapabilities(caps); }
    static void seatName(void*, wl_seat*, const char*) {}

    // wl_pointer
    static void enter(void* data, wl_pointer*, uint32_t serial, wl_surface* surface, wl_fixed_t x, wl_fixed_t y) {
        auto& c = of(data);
        // The surface and place are stored before the event goes out, so that a handler can call
        // showCursor() from it. The serial is kept because the compositor accepts a cursor only
        // with that of the latest enter.
        c.pointerSurface_ = surface;
        c.enterSerial_ = serial;
        c.pointerLocal_ = {wl_fixed_to_double(x), wl_fixed_to_double(y)};
        WaylandPointerEvent e;
        e.kind = WaylandPointerEvent::Kind::enter;
        e.surface = surface;
        e.serial = serial;
        c.pointerAt(e);
    }
    static void leave(void* data, wl_pointer*, uint32_t serial, wl_surface* surface) {
        auto& c = of(data);
        WaylandPointerEvent e;
        e.kind = WaylandPointerEvent::Kind::leave;
        e.surface = surface;
        e.serial = serial;
        // Cleared before the event is sent, so a handler's showCursor() does nothing. The event
        // carries the surface itself and the last place the pointer had.
        c.pointerSurface_ = nullptr;
        c.pointerAt(e);
    }
    static void motion(void* data, wl_pointer*, uint32_t time, wl_fixed_t x, wl_fixed_t y) {
        auto& c = of(data);
        c.pointerLocal_ = {wl_fixed_to_double(x), wl_fixed_to_double(y)};
        WaylandPointerEvent e;
        e.kind = WaylandPointerEvent::Kind::motion;
        // Motion names no surface of its own, so it belongs to the one entered last. After
        // forgetSurface() that is null, and pointerAt() drops the event.
        e.surface = c.pointerSurface_;
        e.time = time;
        c.pointerAt(e);
    }
    static void button(void* data, wl_pointer*, uint32_t serial, uint32_t time, uint32_t code, uint32_t state) {
        auto& c = of(data);
        WaylandPointerEvent e;
        e.kind = WaylandPointerEvent::Kind::button;
        e.surface = c.pointerSurface_;
        e.serial = serial;
        e.time = time;
        e.button = buttonOf(code);
        e.pressed = state == WL_POINTER_BUTTON_STATE_PRESSED;
        // Kept for activate(), which shows it to the compositor as proof of recent input. A
        // release does not replace it.
        if (e.pressed) c.inputSerial_ = serial;
        c.pointerAt(e);
    }
    // Scroll events are only gathered here and sent as one by frame(): an axis of 3 across and one
    // of 10 down in the same frame give a single event with dx 3 and dy 10.
    static void axis(void* data, wl_pointer*, uint32_t time, uint32_t which, wl_fixed_t value) {
        auto& c = of(data);
        c.scrolled_ = true;
        c.scroll_.time = time;
        (which == WL_POINTER_AXIS_VERTICAL_SCROLL ? c.scroll_.dy : c.scroll_.dx) += wl_fixed_to_double(value);
    }
    static void frame(void* data, wl_pointer*) {
        auto& c = of(data);
        if (!c.scrolled_) return;
        WaylandPointerEvent e = c.scroll_;
        e.kind = WaylandPointerEvent::Kind::scroll;
        e.surface = c.pointerSurface_;
        // Reset before sending, so that the next frame starts from zero and does not repeat this
        // one's distance, steps or lift.
        c.scroll_ = {};
        c.scrolled_ = false;
        c.pointerAt(e);
    }
    static void axisSource(void* data, wl_pointer*, uint32_t source) {
        // This does not mark a scroll, so a source without an axis or a stop sends no event.
        of(data).scroll_.fingers = source == WL_POINTER_AXIS_SOURCE_FINGER;
    }
    static void axisStop(void* data, wl_pointer*, uint32_t time, uint32_t) {
        auto& c = of(data);
        // Fingers that lift send no distance, so the stop itself has to mark the frame, or the end
        // of the swipe would never be heard.
        c.scrolled_ = true;
        c.scroll_.time = time;
        c.scroll_.fingers = true;
        c.scroll_.fingersLifted = true;
    }
    // Counts wheel steps up and down only. Sideways steps still scroll by the distance that axis()
    // adds to dx.
    static void axisDiscrete(void* data, wl_pointer*, uint32_t which, int32_t steps) {
        if (which == WL_POINTER_AXIS_VERTICAL_SCROLL) of(data).scroll_.steps += steps;
    }

    static constexpr wl_registry_listener registryListener{global, globalRemove};
    static constexpr xdg_wm_base_listener wmBaseListener{ping};
    static constexpr wl_output_listener outputListener{outputGeometry, outputMode, outputDone,
                                                       outputScale,    outputName, outputDescription};
    static constexpr zxdg_output_v1_listener xdgOutputListener{xdgPosition, xdgSize, xdgDone, xdgName,
                                                               xdgDescription};
    static constexpr wl_seat_listener seatListener{capabilities, seatName};
    // The seat is bound at version 7 at most and this event came with version 8; the function
    // fills its place in the listener.
    static void axisValue120(void*, wl_pointer*, uint32_t, int32_t) {}
    static constexpr wl_pointer_listener pointerListener{enter,      leave,    motion,       button,      axis, frame,
                                                         axisSource, axisStop, axisDiscrete, axisValue120};
};

// The output's description is complete at wl_output.done (version 2 and later); xdg-output's
// place came before it, as version 3 of xdg-output sends it.
void WaylandConnection::Listeners::outputDone(void* data, wl_output*) {
    auto& o = out(data);
    o.described = true;
    // Without an xdg_output no size has come, and 1 by 1 keeps the rectangle from being empty. A
    // size that comes later replaces it.
    if (o.logical.isEmpty()) o.logical.size = {1, 1};
    o.connection->outputsChanged.send();
}

// A token asked for and not yet given. activations_ owns it until done() or the connection's end,
// and forgetSurface() empties its surface if that goes first.
struct WaylandConnection::Activation {
    WaylandConnection* connection;
    xdg_activation_token_v1* token;
    wl_surface* surface;
    static void done(void* data, xdg_activation_token_v1*, const char* token) {
        auto* a = static_cast<Activation*>(data);
        // The surface may be null by now, in which case activateWith() does nothing and the token
        // is let go unused.
        a->connection->activateWith(token, a->surface);
        xdg_activation_token_v1_destroy(a->token);
        // This deletes the object a points to, so nothing may use it afterwards.
        std::erase_if(a->connection->activations_, [&](const auto& p) { return p.get() == a; });
    }
    static constexpr xdg_activation_token_v1_listener listener{done};
};

// A null name takes the display that the environment names. Null comes back when the socket cannot
// be reached, when a roundtrip fails or when a global that drawing needs is missing.
std::unique_ptr<WaylandConnection> WaylandConnection::open(RunLoop& loop, const char* name) {
    wl_display* display = wl_display_connect(name);
    if (!display) return nullptr;
    // From here the connection owns the display, and each early return below disconnects it
    // through the destructor.
    auto c = std::unique_ptr<WaylandConnection>(new WaylandConnection(loop, display));
    // The globals, then what the first ones sent about themselves (outputs, the seat).
    if (wl_display_roundtrip(display) < 0 || wl_display_roundtrip(display) < 0) return nullptr;
    if (!c->globals_.compositor || !c->globals_.shm) {
        platformNotice("The Wayland compositor offers no wl_compositor or wl_shm: it cannot show the notch");
        return nullptr;
    }
    return c;
}

WaylandConnection::WaylandConnection(RunLoop& loop, wl_display* display) : loop_(loop), display_(display) {
    // The token of the launcher that started the program, for its first window; the programs
    // it starts do not inherit it.
    if (const char* token = std::getenv("XDG_ACTIVATION_TOKEN"); token && *token) {
        launchToken_ = token;
        ::unsetenv("XDG_ACTIVATION_TOKEN");
    }
    // Made before any seat event can arrive, as seatCapabilities() uses it without a null check.
    keyboard_ = std::make_unique<WaylandKeyboard>(*this);
    registry_ = wl_display_get_registry(display);
    wl_registry_add_listener(registry_, &Listeners::registryListener, this);
    // dispatch() blocks when there is nothing to read, so it is left to the loop to call it when
    // the socket has data.
    watch_ = loop.watchReadable(wl_display_get_fd(display), [this] { dispatch(); });
}

WaylandConnection::~WaylandConnection() {
    *alive_ = false;
    // Objects go before what they were made from: the cursor's surface before the compositor, the
    // pointer before the seat, each xdg_output before its output, and the display last of all.
    watch_.cancel();
    cursors_.reset();
    keyboard_.reset();
    for (auto& a : activations_) xdg_activation_token_v1_destroy(a->token);
    if (pointer_) wl_pointer_release(pointer_);
    for (auto& o : outputs_) {
        if (o->xdgOutput) zxdg_output_v1_destroy(o->xdgOutput);
        wl_output_release(o->output);
    }
    auto& g = globals_;
    if (g.activation) xdg_activation_v1_destroy(g.activation);
    if (g.dataDevices) wl_data_device_manager_destroy(g.dataDevices);
    if (g.gammaControl) zwlr_gamma_control_manager_v1_destroy(g.gammaControl);
    if (g.dataControl) zwlr_data_control_manager_v1_destroy(g.dataControl);
    if (g.idleNotifier) ext_idle_notifier_v1_destroy(g.idleNotifier);
    if (g.kdeIdle) org_kde_kwin_idle_destroy(g.kdeIdle);
    if (g.fractionalScale) wp_fractional_scale_manager_v1_destroy(g.fractionalScale);
    if (g.viewporter) wp_viewporter_destroy(g.viewporter);
    if (g.layerShell) zwlr_layer_shell_v1_destroy(g.layerShell);
    if (g.decorations) zxdg_decoration_manager_v1_destroy(g.decorations);
    if (g.outputManager) zxdg_output_manager_v1_destroy(g.outputManager);
    if (g.wmBase) xdg_wm_base_destroy(g.wmBase);
    if (g.seat) wl_seat_release(g.seat);
    if (g.shm) wl_shm_destroy(g.shm);
    if (g.compositor) wl_compositor_destroy(g.compositor);
    if (registry_) wl_registry_destroy(registry_);
    // Disconnecting does not send what is still buffered, so the requests above are written out
    // first.
    wl_display_flush(display_);
    wl_display_disconnect(display_);
}

// Each call makes a new object, which is the caller's to destroy: the connection keeps no record
// of it. Null when the interface was not offered.
void* WaylandConnection::bindGlobal(const wl_interface* interface, uint32_t version) {
    for (const auto& o : offered_)
        if (o.interface == interface->name) return wl_registry_bind(registry_, o.name, interface, std::min(o.version, version));
    return nullptr;
}

bool WaylandConnection::offers(std::string_view interface) const {
    return std::any_of(offered_.begin(), offered_.end(), [&](const Offered& o) { return o.interface == interface; });
}

// May be called again for the same output: one that has its xdg_output already is left alone, as
// is any output while the manager has not come.
void WaylandConnection::describeOutput(WaylandOutput& o) {
    if (!globals_.outputManager || o.xdgOutput) return;
    o.xdgOutput = zxdg_output_manager_v1_get_xdg_output(globals_.outputManager, o.output);
    zxdg_output_v1_add_listener(o.xdgOutput, &Listeners::xdgOutputListener, &o);
}

// Screens still waiting for their first done event are left out, as their place and scale may be
// incomplete. The pointers hold until the screen is removed.
std::vector<const WaylandOutput*> WaylandConnection::outputs() const {
    std::vector<const WaylandOutput*> out;
    for (const auto& o : outputs_)
        if (o->described) out.push_back(o.get());
    return out;
}

// Unlike outputs(), this also finds a screen that is not described yet.
const WaylandOutput* WaylandConnection::output(wl_output* output) const {
    for (const auto& o : outputs_)
        if (o->output == output) return o.get();
    return nullptr;
}

// The first screen's bottom edge is global y 0; the compositor's y runs down from its layout's top.
Point WaylandConnection::toGlobal(Point logical) const {
    const auto shown = outputs();
    // With no screen known the bottom is 0 and y only changes its sign.
    const double bottom = shown.empty() ? 0 : shown.front()->logical.maxY();
    return {logical.x, bottom - logical.y};
}

Rect WaylandConnection::toGlobal(Rect logical) const {
    // The origin moves from the top left to the bottom left corner. On a screen 1080 high, a
    // rectangle at y 30 with height 50 ends at 80 and gets the global y 1000.
    Point bottomLeft = toGlobal(Point{logical.minX(), logical.maxY()});
    return {bottomLeft, logical.size};
}

Rect WaylandConnection::toLogical(Rect global) const {
    const auto shown = outputs();
    const double bottom = shown.empty() ? 0 : shown.front()->logical.maxY();
    // The way back: a global rectangle at y 1000 with height 50 has its top at 1050, which gives
    // the logical y 30 on that same screen.
    return {global.minX(), bottom - global.maxY(), global.width(), global.height()};
}

// Registers a surface or moves one already known. topLeft is global, and has to be kept up to date
// when the surface moves, as the events' global points are worked out from it.
void WaylandConnection::placeSurface(wl_surface* surface, Point topLeft) {
    for (auto& s : surfaces_)
        if (s.surface == surface) {
            s.topLeft = topLeft;
            return;
        }
    surfaces_.push_back({surface, topLeft});
}

// To be called when a surface goes. A new surface could get the same address, and would then take
// over the old one's place, pointer and pending token.
void WaylandConnection::forgetSurface(wl_surface* surface) {
    std::erase_if(surfaces_, [&](const Surface& s) { return s.surface == surface; });
    for (auto& a : activations_)
        if (a->surface == surface) a->surface = nullptr;
    if (pointerSurface_ == surface) pointerSurface_ = nullptr;
    keyboard_->forget(surface);
}

std::optional<Point> WaylandConnection::topLeftOf(wl_surface* surface) const {
    for (const auto& s : surfaces_)
        if (s.surface == surface) return s.topLeft;
    return std::nullopt;
}

void WaylandConnection::pointerAt(WaylandPointerEvent e) {
    // Events of a surface that is not (or no longer) ours, such as the cursor's, are dropped.
    auto topLeft = topLeftOf(e.surface);
    if (!topLeft) return;
    e.local = pointerLocal_;
    // Local y runs down and global y up, hence the minus: a surface with its top left at (700,
    // 1080) and the pointer at (10, 4) in it gives (710, 1076).
    e.global = {topLeft->x + e.local.x, topLeft->y - e.local.y};
    pointerEvents.send(e);
}

// Sends a drag's movement as a pointer event. The place comes from the caller, as wl_pointer is
// silent during a drag, and pointerLocal_ keeps its value.
void WaylandConnection::dragAt(WaylandPointerEvent::Kind kind, wl_surface* surface, Point local, bool held) {
    auto topLeft = topLeftOf(surface);
    if (!topLeft) return;
    WaylandPointerEvent e;
    e.kind = kind;
    e.surface = surface;
    e.local = local;
    e.global = {topLeft->x + local.x, topLeft->y - local.y};
    e.dragging = held;
    pointerEvents.send(e);
}

void WaylandConnection::seatCapabilities(uint32_t caps) {
    // A seat's devices come and go (a virtual pointer is made and ended); so does its object.
    const bool pointer = caps & WL_SEAT_CAPABILITY_POINTER, keyboard = caps & WL_SEAT_CAPABILITY_KEYBOARD;
    if (pointer && !pointer_) {
        pointer_ = wl_seat_get_pointer(globals_.seat);
        wl_pointer_add_listener(pointer_, &Listeners::pointerListener, this);
    } else if (!pointer && pointer_) {
        // The compositor may send no leave for a pointer that is gone, so one is made up here. It
        // clears pointerSurface_ and lets handlers end their hover.
        if (pointerSurface_) Listeners::leave(this, pointer_, 0, pointerSurface_);
        wl_pointer_release(pointer_);
        pointer_ = nullptr;
    }
    keyboard_->setAvailable(keyboard);
}

void WaylandConnection::showCursor(Cursor cursor, int scale) {
    // Remembered even when nothing can be shown now, so that setCursorStyle() can draw the same
    // shape again.
    shownCursor_ = cursor;
    shownScale_ = scale;
    if (!pointer_ || !pointerSurface_) return;
    // Made at first use, with the style of that moment; setCursorStyle() drops it to have the next
    // one made anew.
    if (!cursors_) cursors_ = std::make_unique<WaylandCursors>(globals_.compositor, globals_.shm, cursorStyle_);
    cursors_->show(pointer_, enterSerial_, cursor, scale);
    flush();
}

void WaylandConnection::activate(wl_surface* surface) {
    if (!globals_.activation || !surface) return;
    // A token serves once, so it is taken out as it is used. The launcher's goes first, then one
    // offered lately, and only then is a new one asked for.
    if (!launchToken_.empty()) return activateWith(std::exchange(launchToken_, {}), surface);
    // The compositor gave it for a click of moments ago; an old one it would refuse.
    if (!offeredToken_.empty() && loop_.now() - offeredAt_ <= 5)
        return activateWith(std::exchange(offeredToken_, {}), surface);
    // An offered token from second 100 is still used at second 105, but at 106 it is dropped here.
    offeredToken_.clear();
    // A token for the input the program last had (the compositor may let only that raise it).
    auto a = std::make_unique<Activation>(Activation{this, xdg_activation_v1_get_activation_token(globals_.activation), surface});
    if (inputSerial_ && globals_.seat) xdg_activation_token_v1_set_serial(a->token, inputSerial_, globals_.seat);
    // The surface with the keyboard goes before the one under the pointer. With neither, the
    // request is made without a surface.
    if (wl_surface* from = keyboard_->focus() ? keyboard_->focus() : pointerSurface_)
        xdg_activation_token_v1_set_surface(a->token, from);
    xdg_activation_token_v1_add_listener(a->token, &Activation::listener, a.get());
    xdg_activation_token_v1_commit(a->token);
    // Moving the pointer leaves the object where it is, so the address given to the listener stays
    // good. The surface is raised later, from done().
    activations_.push_back(std::move(a));
    flush();
}

// Replaces a token not used yet. The time is kept because activate() trusts it for five seconds
// only.
void WaylandConnection::offerActivationToken(std::string token) {
    offeredToken_ = std::move(token);
    offeredAt_ = loop_.now();
}

void WaylandConnection::activateWith(const std::string& token, wl_surface* surface) {
    if (!surface || !globals_.activation) return;
    xdg_activation_v1_activate(globals_.activation, token.c_str(), surface);
    flush();
}

void WaylandConnection::setCursorStyle(WaylandCursorStyle style) {
    // An unchanged style returns early, which spares reading the themes again.
    if (style == cursorStyle_) return;
    cursorStyle_ = std::move(style);
    cursors_.reset();
    // The pointer over one of the program's surfaces takes the new shapes at once.
    if (pointerSurface_) showCursor(shownCursor_, shownScale_);
}

// The listeners run inside this call, and the flush after it sends out the requests they made.
void WaylandConnection::dispatch() {
    if (wl_display_dispatch(display_) < 0) return checkLost();
    flush();
}

void WaylandConnection::flush() {
    // EAGAIN means that the socket is full. Each wait for room lasts a second at most; after that
    // the rest stays buffered for a later flush, so a stuck compositor cannot hang the program
    // here.
    while (wl_display_flush(display_) < 0 && errno == EAGAIN) {
        pollfd p{wl_display_get_fd(display_), POLLOUT, 0};
        if (poll(&p, 1, 1000) <= 0) break;
    }
    if (hasError()) checkLost();
}

// Blocks until the compositor has handled all requests so far. Listeners run meanwhile, so signals
// can fire before this returns.
void WaylandConnection::sync() {
    if (wl_display_roundtrip(display_) < 0) checkLost();
}

bool WaylandConnection::hasError() const {
    return wl_display_get_error(display_) != 0;
}

void WaylandConnection::checkLost() {
    // Several calls can meet the same failure; the first one reports it.
    if (lostSent_ || !hasError()) return;
    lostSent_ = true;
    // The socket of a dead connection stays readable, and the loop would call dispatch() over and
    // over.
    watch_.cancel();
    uint32_t id = 0;
    const wl_interface* interface = nullptr;
    // The interface stays null unless a protocol error ended the connection, which is how the two
    // notices are told apart.
    const uint32_t code = wl_display_get_protocol_error(display_, &interface, &id);
    if (interface)
        platformNotice(std::string("The Wayland compositor ended the connection over a protocol error: ") +
                       interface->name + "@" + std::to_string(id) + " error " + std::to_string(code));
    else
        platformNotice("The Wayland compositor went away");
    // The signal is posted because this can run deep inside a caller that still uses the
    // connection. If the connection is destroyed before the post runs, the weak pointer is empty
    // and nothing is sent.
    std::weak_ptr<bool> alive = alive_;
    loop_.post([this, alive] {
        if (alive.lock()) lost.send();
    });
}

}  // namespace pelko::platform
