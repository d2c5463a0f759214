/*
 * Puts panels, windows and menu levels on the screen as Wayland surfaces and paints them with
 * Cairo into shared memory. The wl_surface lives as long as its object, while show() and hide()
 * make and destroy the layer, toplevel or popup role on it. show() commits without a buffer, and
 * display() paints once a configure event has set configured_. Painting goes to a lasting image,
 * whose changed pixels are copied to one of at most two buffers, paced by frame callbacks and
 * buffer releases. Frames count y upwards and Wayland counts it downwards, so vertical offsets are
 * taken from maxY.
 */
#include "platform/wayland/wayland_panel_window.h"

#include <cairo.h>
#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>
#include <wayland/fractional-scale-v1-client.h>
#include <wayland/viewporter-client.h>
#define namespace namespace_  // the layer shell names an argument "namespace"
#include <wayland/wlr-layer-shell-unstable-v1-client.h>
#undef namespace
#include <wayland/xdg-decoration-unstable-v1-client.h>
#include <wayland/xdg-shell-client.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <utility>

#include "platform/desktop_scale.h"
#include "platform/system_log.h"
#include "platform/wayland/wayland_global_input.h"

namespace pelko::platform {

namespace {

// Set through failBuffers(): while true, no window gets a new buffer, though those already made
// stay in use.
bool buffersFail = false;

// Every window from constructor to destructor, in order of creation, which is also the order the
// searches below follow. The list owns none of them.
std::vector<WaylandPanelWindow*>& liveWindows() {
    static auto* windows = new std::vector<WaylandPanelWindow*>;  // outlives every window
    return *windows;
}

struct PixelRect {
    int x, y, width, height;
};

// GTK's default double-click time, in the compositor's milliseconds.
constexpr uint32_t doubleClickMs = 400;

}  // namespace

// A frame's pixels shared with the compositor: written while it is not busy, busy from the
// commit that hands it over until the compositor releases it. It keeps the rectangles that
// changed in the window's image since it was last written.
struct WaylandPanelWindow::Buffer {
    WaylandPanelWindow* owner = nullptr;
    wl_buffer* buffer = nullptr;
    uint8_t* data = nullptr;
    size_t bytes = 0;
    int width = 0, height = 0, stride = 0;
    bool busy = false;
    // True for a new buffer and after hide(). While it is set, changed is neither added to nor
    // read, because the next write copies the whole image.
    bool stale = true;  // all of it
    std::vector<PixelRect> changed;

    ~Buffer() {
        if (buffer) wl_buffer_destroy(buffer);
        if (data) munmap(data, bytes);
    }
    static std::unique_ptr<Buffer> make(wl_shm* shm, int width, int height) {
        if (buffersFail || width <= 0 || height <= 0) return nullptr;
        // A pool's size is a 32-bit number on the wire: a larger one is a protocol error.
        const size_t bytes = size_t(width) * 4 * size_t(height);
        // At four bytes a pixel, a square of 23170 pixels takes 2147395600 bytes and passes, while
        // one of 23171 takes 2147580964 and is turned down.
        if (bytes > size_t(std::numeric_limits<int32_t>::max())) return nullptr;
        auto b = std::make_unique<Buffer>();
        b->width = width;
        b->height = height;
        b->stride = width * 4;
        b->bytes = bytes;
        int fd = memfd_create("pelko-frame", MFD_CLOEXEC);
        if (fd < 0) return nullptr;
        if (ftruncate(fd, off_t(b->bytes)) != 0) {
            close(fd);
            return nullptr;
        }
        void* data = mmap(nullptr, b->bytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
        if (data == MAP_FAILED) {
            close(fd);
            return nullptr;
        }
        // Stored only once the mapping has succeeded, so the destructor never unmaps MAP_FAILED.
        b->data = static_cast<uint8_t*>(data);
        wl_shm_pool* pool = wl_shm_create_pool(shm, fd, int32_t(b->bytes));
        b->buffer = wl_shm_pool_create_buffer(pool, 0, width, height, b->stride, WL_SHM_FORMAT_ARGB8888);
        // The buffer keeps the pool's memory alive on the compositor's side, and the mapping here
        // needs no descriptor, so both the pool and the descriptor can go now.
        wl_shm_pool_destroy(pool);
        close(fd);
        return b;
    }
};

struct WaylandPanelWindow::Listeners {
    static WaylandPanelWindow& of(void* data) { return *static_cast<WaylandPanelWindow*>(data); }

    // Restarts painting when display() had found both buffers busy. With a frame callback still
    // pending the repaint is left to done(), which keeps to the compositor's pace.
    static void release(void* data, wl_buffer*) {
        auto* b = static_cast<Buffer*>(data);
        b->busy = false;
        auto* w = b->owner;
        if (w->paintAgain_ && !w->frameCallback_) w->display();
    }
    static void done(void* data, wl_callback* callback, uint32_t) {
        wl_callback_destroy(callback);
        // Cleared before frameDone(), because display() only puts the frame off while a callback
        // is set.
        of(data).frameCallback_ = nullptr;
        of(data).frameDone();
    }
    static void enterOutput(void* data, wl_surface*, wl_output* output) {
        auto& w = of(data);
        // makeLayerSurface() enters its output here before the compositor reports it, so the event
        // may name one that is already listed.
        if (std::find(w.entered_.begin(), w.entered_.end(), output) == w.entered_.end()) w.entered_.push_back(output);
        w.updateScale();
    }
    static void leaveOutput(void* data, wl_surface*, wl_output* output) {
        std::erase(of(data).entered_, output);
        of(data).updateScale();
    }
    // The acknowledgement must come before the commit that answers it, and configured() may commit
    // a frame at once. The size is not used: a panel keeps the one its owner gave it.
    static void layerConfigure(void* data, zwlr_layer_surface_v1* layer, uint32_t serial, uint32_t w, uint32_t h) {
        zwlr_layer_surface_v1_ack_configure(layer, serial);
        of(data).configured(serial, int(w), int(h));
    }
    static void layerClosed(void* data, zwlr_layer_surface_v1*) {
        // Its screen went: the panel goes up again on the screen under its frame (the next one
        // when the frame's own is gone; the owner moves it there with the screens' news).
        auto& w = of(data);
        w.hide();
        // visible_ still holds what the owner asked for, since hide() only clears shown_; a panel
        // ordered out in the meantime stays down.
        if (w.visible_) w.show();
    }
    static void xdgConfigure(void* data, xdg_surface* surface, uint32_t serial) {
        xdg_surface_ack_configure(surface, serial);
        of(data).configured(serial, 0, 0);
    }
    // A width or height of zero leaves the size to the program, so the frame stays as it is. With
    // y upwards, a window at y 100 that grows from 400 to 500 high moves to y 0, which keeps its
    // top at 500. The surface's own configure event follows this one and acknowledges it.
    static void toplevelConfigure(void* data, xdg_toplevel*, int32_t w, int32_t h, wl_array*) {
        auto& win = of(data);
        if (win.style_.resizable && w > 0 && h > 0 && (w != int(win.frame_.width()) || h != int(win.frame_.height()))) {
            win.frame_.origin.y += win.frame_.height() - h;  // the top left stays
            win.frame_.size = {double(w), double(h)};
            win.whole_ = true;
            win.place();
            win.setNeedsDisplay();
        }
    }
    // Posted to the loop so that the owner may destroy the window in its callback without pulling
    // it from under the running listener. If the window is gone by then, alive no longer locks and
    // w is not touched.
    static void toplevelClose(void* data, xdg_toplevel*) {
        auto& w = of(data);
        std::weak_ptr<bool> alive = w.alive_;
        w.connection_.loop().post([&w, alive] {
            if (alive.lock() && w.onCloseRequest) w.onCloseRequest();
        });
    }
    // The empty handlers have to be there: libwayland aborts when an event arrives whose entry in
    // the listener is null.
    static void toplevelBounds(void*, xdg_toplevel*, int32_t, int32_t) {}
    static void toplevelCapabilities(void*, xdg_toplevel*, wl_array*) {}
    static void popupConfigure(void*, xdg_popup*, int32_t, int32_t, int32_t, int32_t) {}
    static void popupDone(void* data, xdg_popup*) {
        auto& w = of(data);
        std::weak_ptr<bool> alive = w.alive_;
        w.connection_.loop().post([&w, alive] {
            if (alive.lock() && w.onPopupDone) w.onPopupDone();
        });
    }
    static void popupRepositioned(void*, xdg_popup*, uint32_t) {}
    // The scale counts in 120ths, so 180 means 1.5. updateScale() takes zero, the state before any
    // such event, as no preference.
    static void preferredScale(void* data, wp_fractional_scale_v1*, uint32_t scale) {
        of(data).preferredScale120_ = scale;
        of(data).updateScale();
    }

    // libwayland keeps the address of a listener and does not copy it, so these tables must
    // outlive every object they are added to.
    static constexpr wl_buffer_listener bufferListener{release};
    static constexpr wl_callback_listener frameListener{done};
    static constexpr wl_surface_listener surfaceListener{enterOutput, leaveOutput};
    static constexpr zwlr_layer_surface_v1_listener layerListener{layerConfigure, layerClosed};
    static constexpr xdg_surface_listener xdgListener{xdgConfigure};
    static constexpr xdg_toplevel_listener toplevelListener{toplevelConfigure, toplevelClose, toplevelBounds,
                                                            toplevelCapabilities};
    static constexpr xdg_popup_listener popupListener{popupConfigure, popupDone, popupRepositioned};
    static constexpr wp_fractional_scale_v1_listener fractionalListener{preferredScale};
};

void WaylandPanelWindow::failBuffers(bool fail) {
    buffersFail = fail;
}

// Gives nullptr for a null surface and for one that belongs to no live window, so callers can pass
// on whatever has the pointer or the focus.
WaylandPanelWindow* WaylandPanelWindow::owning(wl_surface* surface) {
    if (!surface) return nullptr;
    for (auto* w : liveWindows())
        if (w->surface_ == surface) return w;
    return nullptr;
}

// The oldest configured panel. Windows and menu levels never count, and neither does a panel that
// still waits for its first configure event.
WaylandPanelWindow* WaylandPanelWindow::firstShownPanel() {
    for (auto* w : liveWindows())
        if (w->role_ == Role::panel && w->configured_) return w;
    return nullptr;
}

// Makes the bare surface only; nothing is on the screen until orderFront() gives it a role.
WaylandPanelWindow::WaylandPanelWindow(WaylandConnection& connection, Rect frame, Role role,
                                       const WindowStyle& style, WaylandPopupParent popup)
    : connection_(connection), role_(role), style_(style), popup_(popup), frame_(frame) {
    liveWindows().push_back(this);
    const auto& g = connection.globals();
    surface_ = wl_compositor_create_surface(g.compositor);
    wl_surface_add_listener(surface_, &Listeners::surfaceListener, this);
    if (g.viewporter) viewport_ = wp_viewporter_get_viewport(g.viewporter, surface_);
    // A fractional scale needs the viewport to fit the buffer to the frame, so without one the
    // compositor's preference is not even asked for.
    if (g.fractionalScale && viewport_) {
        fractional_ = wp_fractional_scale_manager_v1_get_fractional_scale(g.fractionalScale, surface_);
        wp_fractional_scale_v1_add_listener(fractional_, &Listeners::fractionalListener, this);
    }
    // Windows and menu levels take the mouse from the start, and of these two only a window takes
    // typing.
    if (role != Role::panel) {
        ignoresMouse_ = false;
        acceptsTyping_ = role == Role::window;
    }
    updateScale();
    // The connection's streams carry the events of every surface, so each window picks out its
    // own.
    pointer_ = connection.pointerEvents.subscribe([this](const WaylandPointerEvent& e) {
        if (e.surface == surface_) handlePointer(e);
    });
    keys_ = connection.keyEvents.subscribe([this](const WaylandKeyEvent& e) {
        if (e.surface == surface_) handleKey(e);
    });
    applyInputRegion();
}

// hide() destroys the role objects first, since a surface must outlive its role. It can still call
// onKeyChange(false) if the window has the keyboard, so that callback must bear being run from
// here. The frame callback and the buffers go too, because their listeners hold pointers into this
// object.
WaylandPanelWindow::~WaylandPanelWindow() {
    *alive_ = false;
    std::erase(liveWindows(), this);
    pointer_.cancel();
    keys_.cancel();
    hide();
    // Repeated although hide() does it, because hide() returns early for a window not shown, and
    // setFrame() registers a place even for those.
    connection_.forgetSurface(surface_);
    if (frameCallback_) wl_callback_destroy(frameCallback_);
    buffers_.clear();
    if (viewport_) wp_viewport_destroy(viewport_);
    if (fractional_) wp_fractional_scale_v1_destroy(fractional_);
    wl_surface_destroy(surface_);
    if (image_) cairo_surface_destroy(image_);
    connection_.flush();
}

// The surface's protocol id. It is unique among live objects only, as libwayland hands out freed
// ids again.
uint32_t WaylandPanelWindow::windowNumber() const {
    return wl_proxy_get_id(reinterpret_cast<wl_proxy*>(surface_));
}

// Tests the middle of the top edge, one point down, so that a panel flush with the top of its
// screen falls inside it. When no screen holds that point the first one is taken, and nullptr
// comes back only when there are none.
const WaylandOutput* WaylandPanelWindow::outputUnder() const {
    const auto outputs = connection_.outputs();
    const Point top{frame_.midX(), frame_.maxY() - 1};
    for (const WaylandOutput* o : outputs)
        if (connection_.toGlobal(o->logical).contains(top)) return o;
    return outputs.empty() ? nullptr : outputs.front();
}

// frame_ is set before anything is made anew, because show() reads it to choose the screen and to
// position a popup. A mere move repaints nothing; a new size calls for a whole paint.
void WaylandPanelWindow::setFrame(Rect frame) {
    const bool resized = frame.size != frame_.size;
    frame_ = frame;
    if (role_ == Role::panel && layer_ && outputUnder() != layerOutput_) {
        // A layer surface stays on its screen: on another one the panel is made anew.
        hide();
        if (visible_) show();
    } else if (role_ == Role::popUpMenu && xdgPopup_) {
        hide();
        if (visible_) show();
    }
    place();
    applyInputRegion();
    if (resized) {
        whole_ = true;
        setNeedsDisplay();
    }
}

// Where the compositor puts the surface, and where the connection takes its pointer to be.
void WaylandPanelWindow::place() {
    connection_.placeSurface(surface_, {frame_.minX(), frame_.maxY()});
    if (!layer_) return;
    // Without a known output the frame stands for the screen, which makes both margins zero.
    const Rect screen = layerOutput_ ? connection_.toGlobal(layerOutput_->logical) : frame_;
    zwlr_layer_surface_v1_set_size(layer_, uint32_t(std::lround(frame_.width())),
                                   uint32_t(std::lround(frame_.height())));
    // The margins run top, right, bottom, left, and only the two anchored edges count. On a screen
    // from x 0 with its top at 1080, a frame with minX 860 and maxY 1070 gets 10 at the top and
    // 860 at the left.
    zwlr_layer_surface_v1_set_margin(layer_, int32_t(std::lround(screen.maxY() - frame_.maxY())), 0, 0,
                                     int32_t(std::lround(frame_.minX() - screen.minX())));
    // Layer state takes effect with a commit. Before the first configure event this is left to the
    // commit at the end of show().
    if (configured_) wl_surface_commit(surface_);
    connection_.flush();
}

// visible_ is what the owner wants and shown_ is whether the surface has been put up; applyShown()
// brings the second in line with the first. Showing happens at once, hiding only on the loop's
// next turn.
void WaylandPanelWindow::orderFront() {
    visible_ = true;
    applyShown();
}

void WaylandPanelWindow::makeKey() {
    // A panel takes the keyboard by its interactivity; a window shown before is brought back to
    // the front (one shown just now gets the keyboard as it maps).
    if (role_ == Role::window && shown_ && configured_ && commits_ > 0 && !key_) connection_.activate(surface_);
}

void WaylandPanelWindow::orderOut() {
    visible_ = false;
    // Out and straight back in (the typing rule) leaves the surface as it is.
    if (shownPosted_) return;
    shownPosted_ = true;
    std::weak_ptr<bool> alive = alive_;
    connection_.loop().post([this, alive] {
        if (!alive.lock()) return;
        shownPosted_ = false;
        applyShown();
    });
}

void WaylandPanelWindow::applyShown() {
    if (visible_ && !shown_)
        show();
    else if (!visible_ && shown_)
        hide();
}

// The steps need this order: the role must exist before place() and applyKeyboard() can set
// anything on it. As configured_ is false, those helpers hold back their own commits, and the one
// at the end carries all of the state together.
void WaylandPanelWindow::show() {
    shown_ = true;
    configured_ = false;
    whole_ = true;
    switch (role_) {
        case Role::panel:
            makeLayerSurface();
            break;
        case Role::window:
            makeToplevel();
            break;
        case Role::popUpMenu:
            makePopup();
            break;
    }
    place();
    applyInputRegion();
    applyKeyboard();
    // The first commit carries no buffer: the compositor answers with where the surface goes.
    wl_surface_commit(surface_);
    connection_.flush();
}

void WaylandPanelWindow::makeLayerSurface() {
    const auto& g = connection_.globals();
    layerOutput_ = outputUnder();
    layer_ = zwlr_layer_shell_v1_get_layer_surface(g.layerShell, surface_, layerOutput_ ? layerOutput_->output : nullptr,
                                                   ZWLR_LAYER_SHELL_V1_LAYER_OVERLAY, "pelko");
    zwlr_layer_surface_v1_add_listener(layer_, &Listeners::layerListener, this);
    zwlr_layer_surface_v1_set_anchor(layer_, ZWLR_LAYER_SURFACE_V1_ANCHOR_TOP | ZWLR_LAYER_SURFACE_V1_ANCHOR_LEFT);
    // With -1 the compositor does not push the surface clear of room reserved by other panels, so
    // the margins set in place() count from the screen's real edges.
    zwlr_layer_surface_v1_set_exclusive_zone(layer_, -1);
    if (layerOutput_) {
        // Filled in ahead of the enter event, so that the first frame is already painted at this
        // screen's scale.
        entered_ = {layerOutput_->output};
        updateScale();
    }
}

void WaylandPanelWindow::makeToplevel() {
    const auto& g = connection_.globals();
    xdgSurface_ = xdg_wm_base_get_xdg_surface(g.wmBase, surface_);
    xdg_surface_add_listener(xdgSurface_, &Listeners::xdgListener, this);
    toplevel_ = xdg_surface_get_toplevel(xdgSurface_);
    xdg_toplevel_add_listener(toplevel_, &Listeners::toplevelListener, this);
    xdg_toplevel_set_title(toplevel_, style_.title.c_str());
    xdg_toplevel_set_app_id(toplevel_, "pelko");
    // Equal smallest and largest sizes tell the compositor that the window cannot be resized.
    if (!style_.resizable) {
        const int32_t w = int32_t(std::lround(frame_.width())), h = int32_t(std::lround(frame_.height()));
        xdg_toplevel_set_min_size(toplevel_, w, h);
        xdg_toplevel_set_max_size(toplevel_, w, h);
    }
    // display() paints no title bar or border, so the compositor is asked to draw them where it
    // offers to.
    if (g.decorations) {
        decoration_ = zxdg_decoration_manager_v1_get_toplevel_decoration(g.decorations, toplevel_);
        zxdg_toplevel_decoration_v1_set_mode(decoration_, ZXDG_TOPLEVEL_DECORATION_V1_MODE_SERVER_SIDE);
    }
}

void WaylandPanelWindow::makePopup() {
    WaylandPanelWindow* parent = popup_.parent;
    // Without a shown parent the popup's handles stay null, which hide() passes over.
    if (!parent || !parent->shown_) return;
    const auto& g = connection_.globals();
    xdgSurface_ = xdg_wm_base_get_xdg_surface(g.wmBase, surface_);
    xdg_surface_add_listener(xdgSurface_, &Listeners::xdgListener, this);
    // The level's place in its parent's points; the anchor point must lie on the parent, the
    // offset takes the level the rest of the way.
    const Rect p = parent->frame_;
    // Say the parent is 300 by 40 and the level starts 10 points left of it and 50 below its top:
    // x is -10 and y is 50. The anchor is clamped to 0 and 39, and the offset makes up -10 and 11.
    const int x = int(std::lround(frame_.minX() - p.minX())), y = int(std::lround(p.maxY() - frame_.maxY()));
    const int ax = std::clamp(x, 0, std::max(0, int(p.width()) - 1)), ay = std::clamp(y, 0, std::max(0, int(p.height()) - 1));
    xdg_positioner* positioner = xdg_wm_base_create_positioner(g.wmBase);
    xdg_positioner_set_size(positioner, std::max(1, int(std::lround(frame_.width()))),
                            std::max(1, int(std::lround(frame_.height()))));
    xdg_positioner_set_anchor_rect(positioner, ax, ay, 1, 1);
    xdg_positioner_set_anchor(positioner, XDG_POSITIONER_ANCHOR_TOP_LEFT);
    xdg_positioner_set_gravity(positioner, XDG_POSITIONER_GRAVITY_BOTTOM_RIGHT);
    xdg_positioner_set_offset(positioner, x - ax, y - ay);
    // A layer surface is no xdg_surface, so the popup is made without a parent and handed to the
    // layer below. Both that and the grab must happen before the popup's first commit, which
    // show() makes later.
    xdgPopup_ = xdg_surface_get_popup(xdgSurface_, parent->layer_ ? nullptr : parent->xdgSurface_, positioner);
    xdg_positioner_destroy(positioner);
    xdg_popup_add_listener(xdgPopup_, &Listeners::popupListener, this);
    if (parent->layer_) zwlr_layer_surface_v1_get_popup(parent->layer_, xdgPopup_);
    xdg_popup_grab(xdgPopup_, connection_.seat(), popup_.grabSerial);
}

// Takes the role off the surface but keeps the surface, its image and its buffers for the next
// show(). Calling it on a hidden window does nothing.
void WaylandPanelWindow::hide() {
    if (!shown_) return;
    shown_ = false;
    configured_ = false;
    // The owner hears of the lost keyboard here. A focusOut that comes later finds key_ already
    // false and is not told twice.
    if (key_) {
        key_ = false;
        if (onKeyChange) onKeyChange(false);
    }
    wl_surface_attach(surface_, nullptr, 0, 0);
    // The protocols set this order: the decoration goes before its toplevel, and the popup or
    // toplevel before its xdg_surface. Each handle is nulled as it goes, since other methods test
    // layer_ and xdgPopup_ to learn what exists.
    if (decoration_) zxdg_toplevel_decoration_v1_destroy(std::exchange(decoration_, nullptr));
    if (xdgPopup_) xdg_popup_destroy(std::exchange(xdgPopup_, nullptr));
    if (toplevel_) xdg_toplevel_destroy(std::exchange(toplevel_, nullptr));
    if (xdgSurface_) xdg_surface_destroy(std::exchange(xdgSurface_, nullptr));
    if (layer_) zwlr_layer_surface_v1_destroy(std::exchange(layer_, nullptr));
    layerOutput_ = nullptr;
    wl_surface_commit(surface_);
    // The buffers the compositor held come back with nothing shown.
    for (auto& b : buffers_) b->stale = true;
    connection_.forgetSurface(surface_);
    connection_.flush();
}

// Only the first configure event after show() paints, directly and not through the loop, because
// the surface appears only once a buffer is committed. Later ones have been acknowledged by the
// listener and need nothing more here.
void WaylandPanelWindow::configured(uint32_t, int, int) {
    const bool first = !configured_;
    configured_ = true;
    if (first) {
        whole_ = true;
        display();
    }
}

void WaylandPanelWindow::setIgnoresMouseEvents(bool ignores) {
    if (ignores == ignoresMouse_) return;
    ignoresMouse_ = ignores;
    applyInputRegion();
}

// An empty list is not the same as no list: it takes the pointer nowhere, while a panel never
// given one follows ignoresMouse_.
void WaylandPanelWindow::setInputRegion(const std::vector<Rect>& region) {
    if (inputRegion_ && *inputRegion_ == region) return;
    inputRegion_ = region;
    applyInputRegion();
}

// A panel given no region takes the pointer everywhere or nowhere; the notch gives its own.
void WaylandPanelWindow::applyInputRegion() {
    if (role_ != Role::panel) return;
    // A null region means the whole surface, and a region with nothing added means none of it. A
    // given list is used even when the panel ignores the mouse; handlePointer() then drops the
    // events.
    wl_region* region = nullptr;
    if (inputRegion_ || ignoresMouse_) {
        region = wl_compositor_create_region(connection_.globals().compositor);
        if (inputRegion_)
            for (const Rect& r : *inputRegion_) {
                // In the surface's points from its top left; whole points, rounded outwards.
                const double x0 = std::floor(r.minX() - frame_.minX()), y0 = std::floor(frame_.maxY() - r.maxY());
                // In a frame with minX 0 and maxY 100, a rectangle from x 10.4 to 20.2 and y 70 to
                // 90 becomes x 10 to 21 and y 10 to 30. One without width or height is left out.
                const double x1 = std::ceil(r.maxX() - frame_.minX()), y1 = std::ceil(frame_.maxY() - r.minY());
                if (x1 > x0 && y1 > y0) wl_region_add(region, int32_t(x0), int32_t(y0), int32_t(x1 - x0), int32_t(y1 - y0));
            }
    }
    // The compositor copies the region, so it can be destroyed right after.
    wl_surface_set_input_region(surface_, region);
    if (region) wl_region_destroy(region);
    if (configured_) wl_surface_commit(surface_);
    connection_.flush();
}

void WaylandPanelWindow::setAcceptsTyping(bool accepts) {
    if (accepts == acceptsTyping_) return;
    acceptsTyping_ = accepts;
    // handleKey() sets this flag when the focus comes in while typing is accepted. Each change of
    // the setting clears it, so a panel is remade only if it had the keyboard since the last
    // change.
    const bool hadKeyboard = std::exchange(hadKeyboard_, false);
    if (!accepts && hadKeyboard && role_ == Role::panel && shown_) {
        // A compositor keeps the keyboard on a layer surface that had it, and gives it the next
        // keyboard that comes; a panel made anew has none.
        hide();
        show();
        return;
    }
    applyKeyboard();
}

void WaylandPanelWindow::applyKeyboard() {
    if (!layer_) return;
    // On demand: the compositor gives it the keyboard when it is clicked, and takes it back
    // when another window is; never exclusive, which would hold the keyboard from them all.
    zwlr_layer_surface_v1_set_keyboard_interactivity(layer_, acceptsTyping_
                                                                 ? ZWLR_LAYER_SURFACE_V1_KEYBOARD_INTERACTIVITY_ON_DEMAND
                                                                 : ZWLR_LAYER_SURFACE_V1_KEYBOARD_INTERACTIVITY_NONE);
    if (configured_) wl_surface_commit(surface_);
    connection_.flush();
}

// The desktop's rule on what the compositor says: the preferred fractional scale, else the
// largest whole scale of the screens the surface is on (before it is on one, the screen under
// its frame's). A level of a menu takes its parent's.
void WaylandPanelWindow::updateScale() {
    double scale = 1;
    // The parent's scale is read at this moment, so the parent must have settled its own before
    // the level is made.
    if (popup_.parent) {
        scale = popup_.parent->scale_;
    } else {
        DesktopScaleHints hints;
        auto take = [&](const WaylandOutput* out) {
            if (out) hints.outputScale = std::max(hints.outputScale.value_or(1), out->scale);
        };
        for (wl_output* o : entered_) take(connection_.output(o));
        if (entered_.empty()) take(outputUnder());
        if (preferredScale120_ > 0) hints.fractionalScale120 = int32_t(preferredScale120_);
        scale = desktopScale(hints);
    }
    // A whole scale is the buffer's; any other is drawn as it is and fitted by the compositor
    // through the viewport, or, without one, rounded to a whole scale.
    int integer = std::max(1, int(std::lround(scale)));
    if (scale != integer) {
        if (viewport_)
            integer = 1;
        else
            scale = integer;
    }
    // Screens are entered and left without the scale changing, and then no repaint is due.
    if (scale == scale_ && integer == bufferScale_) return;
    scale_ = scale;
    bufferScale_ = integer;
    whole_ = true;
    setNeedsDisplay();
}

// Calls made before the loop gets round to it share one paint; display() clears the flag.
void WaylandPanelWindow::setNeedsDisplay() {
    if (paintPosted_) return;
    paintPosted_ = true;
    std::weak_ptr<bool> alive = alive_;
    connection_.loop().post([this, alive] {
        if (alive.lock()) display();
    });
}

// Once the free buffers of another size are gone, any free one left has the right size. A busy one
// of the old size must stay until it is released and still counts towards the two, so after a
// resize there may be none to give for a while.
WaylandPanelWindow::Buffer* WaylandPanelWindow::freeBuffer(int width, int height) {
    std::erase_if(buffers_, [&](const auto& b) { return !b->busy && (b->width != width || b->height != height); });
    for (auto& b : buffers_)
        if (!b->busy) return b.get();
    if (buffers_.size() >= 2) return nullptr;
    auto made = Buffer::make(connection_.globals().shm, width, height);
    if (!made) {
        tellBufferFailure();
        return nullptr;
    }
    made->owner = this;
    // The listener gets the buffer's own heap address, which stays put when the vector grows or
    // moves its pointers.
    wl_buffer_add_listener(made->buffer, &Listeners::bufferListener, made.get());
    buffers_.push_back(std::move(made));
    return buffers_.back().get();
}

// Counts every skipped frame but writes one notice for a run of them; the next committed frame
// allows a new notice.
void WaylandPanelWindow::tellBufferFailure() {
    ++skipped_;
    if (!bufferFailureTold_)
        platformNotice("A frame of the notch could not get the memory it needs from the system; it is skipped");
    bufferFailureTold_ = true;
}

void WaylandPanelWindow::frameDone() {
    if (std::exchange(paintAgain_, false)) display();
}

// Paints and commits one frame, or notes in paintAgain_ that one is owed. Until the first
// configure event nothing may be attached, so an early call simply returns and configured() paints
// later.
void WaylandPanelWindow::display() {
    paintPosted_ = false;
    if (!visible_ || !shown_ || !configured_) return;
    if (frameCallback_) {
        // The compositor has not shown the last frame yet: this one follows when it has.
        if (!paintAgain_) ++waited_;
        paintAgain_ = true;
        return;
    }
    // Rounded up so that a part of a pixel at the edge still has room: 201 points at 1.25 make
    // 251.25 and get 252 pixels.
    const int w = std::max(1, int(std::ceil(frame_.width() * scale_))),
              h = std::max(1, int(std::ceil(frame_.height() * scale_)));
    // Taken before any drawing, so that when none is free whole_ stays set and the painter has not
    // yet reported its changes.
    Buffer* buffer = freeBuffer(w, h);
    if (!buffer) {
        // Both are still with the compositor (the next release paints), or none could be made.
        paintAgain_ = !buffers_.empty();
        return;
    }
    ++paints_;
    if (!image_ || cairo_image_surface_get_width(image_) != w || cairo_image_surface_get_height(image_) != h) {
        if (image_) cairo_surface_destroy(image_);
        image_ = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
        whole_ = true;
        if (cairo_surface_status(image_) != CAIRO_STATUS_SUCCESS) {
            // Too large for Cairo, or no memory: it has no pixels to draw into.
            cairo_surface_destroy(std::exchange(image_, nullptr));
            tellBufferFailure();
            return;
        }
    }
    // Lets the painters draw in points while the image holds pixels.
    cairo_surface_set_device_scale(image_, scale_, scale_);
    cairo_t* cr = cairo_create(image_);
    std::vector<PixelRect> rects;
    // The exchange stands first so that whole_ is cleared even when there is no partial painter.
    // Without one every frame is whole, as nothing says what changed.
    const bool whole = std::exchange(whole_, false) || !partialPainter_;
    if (partialPainter_) {
        auto drawn = partialPainter_(cr, frame_.size, scale_, whole);
        if (!whole)
            for (const Rect& r : drawn) {
                // The painter's rectangles are in points from the top left, so they are not turned
                // over. They grow to whole pixels: at a scale of 1.5, 10.5 to 20.5 is 15.75 to
                // 30.75 and becomes 15 to 31. Clamping keeps the copy below inside the image.
                const int x0 = std::max(0, int(std::floor(r.minX() * scale_))),
                          y0 = std::max(0, int(std::floor(r.minY() * scale_)));
                const int x1 = std::min(w, int(std::ceil(r.maxX() * scale_))),
                          y1 = std::min(h, int(std::ceil(r.maxY() * scale_)));
                if (x1 > x0 && y1 > y0) rects.push_back({x0, y0, x1 - x0, y1 - y0});
            }
    } else {
        // The image still holds the last frame, so it is made transparent before the painter draws
        // over it.
        cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
        cairo_paint(cr);
        cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
        if (painter_) painter_(cr, frame_.size, scale_);
    }
    cairo_destroy(cr);
    // Cairo must finish its pending drawing before the pixels are read directly.
    cairo_surface_flush(image_);
    if (whole) rects = {{0, 0, w, h}};
    lastUpload_ = 0;
    for (const auto& r : rects) lastUpload_ += long(r.width) * r.height;
    // Nothing changed, so nothing is committed. The buffer stays free and keeps its list of older
    // changes.
    if (rects.empty()) return;
    // The other buffer misses this frame, so it is told what to catch up on. If one frame changes
    // R and goes to the first buffer, the second notes R; when the next frame changes S and goes
    // to the second, that one copies R and S, and the first notes S.
    for (auto& b : buffers_)
        if (b.get() != buffer && !b->stale) b->changed.insert(b->changed.end(), rects.begin(), rects.end());
    // What changed since this buffer was last written, from the image.
    const uint8_t* from = cairo_image_surface_get_data(image_);
    const int fromStride = cairo_image_surface_get_stride(image_);
    // Goes row by row because Cairo chooses the image's stride, which need not match the buffer's.
    auto copy = [&](const PixelRect& r) {
        for (int y = r.y; y < r.y + r.height; ++y)
            std::memcpy(buffer->data + size_t(y) * size_t(buffer->stride) + size_t(r.x) * 4,
                        from + size_t(y) * size_t(fromStride) + size_t(r.x) * 4, size_t(r.width) * 4);
    };
    if (buffer->stale) {
        copy({0, 0, w, h});
    } else {
        for (const auto& r : buffer->changed) copy(r);
        for (const auto& r : rects) copy(r);
    }
    buffer->stale = false;
    buffer->changed.clear();
    if (viewport_) {
        // A fitted buffer goes to the frame's points; a whole scale's needs no viewport.
        const bool fitted = bufferScale_ != scale_;
        // The destination is in the frame's points, so a 300 pixel wide buffer drawn at 1.5 covers
        // 200 points. It stays set on the surface, so going back to a whole scale has to unset it,
        // which is what -1 does.
        if (fitted)
            wp_viewport_set_destination(viewport_, std::max(1, int32_t(std::lround(frame_.width()))),
                                        std::max(1, int32_t(std::lround(frame_.height()))));
        else if (viewportFitted_)
            wp_viewport_set_destination(viewport_, -1, -1);
        viewportFitted_ = fitted;
    }
    wl_surface_set_buffer_scale(surface_, bufferScale_);
    wl_surface_attach(surface_, buffer->buffer, 0, 0);
    // Damage is given in buffer pixels, the same units as the copied rectangles, so no scale
    // enters into it.
    for (const auto& r : rects) wl_surface_damage_buffer(surface_, r.x, r.y, r.width, r.height);
    // Asked for before the commit, since the callback belongs to the frame that this commit hands
    // over.
    frameCallback_ = wl_surface_frame(surface_);
    wl_callback_add_listener(frameCallback_, &Listeners::frameListener, this);
    wl_surface_commit(surface_);
    // From here until release() the pixels belong to the compositor, and freeBuffer() will not
    // offer them for writing.
    buffer->busy = true;
    bufferFailureTold_ = false;
    ++commits_;
    connection_.flush();
}

// The cursor is sent only while the pointer is over this surface; otherwise it is kept for the
// next enter event.
void WaylandPanelWindow::setCursor(Cursor cursor) {
    if (cursor == cursor_) return;
    cursor_ = cursor;
    if (connection_.pointerSurface() == surface_) connection_.showCursor(cursor, cursorScale());
}

void WaylandPanelWindow::handlePointer(const WaylandPointerEvent& e) {
    using Kind = WaylandPointerEvent::Kind;
    // Wayland leaves the cursor undefined on entering a surface until the client sets it, so this
    // is done even for a window that ignores the mouse.
    if (e.kind == Kind::enter) connection_.showCursor(cursor_, cursorScale());
    // A release that happens elsewhere is not heard here, so no button may stay marked as held.
    if (e.kind == Kind::leave) buttons_ = 0;
    // The mask changes before the event is built: a press already includes its own button, and a
    // release no longer does.
    if (e.kind == Kind::button) {
        const uint32_t bit = MouseButtons::bit(e.button);
        buttons_ = e.pressed ? buttons_ | bit : buttons_ & ~bit;
    }
    // A panel that ignores the mouse hears nothing of it (its strip only lets the global input
    // notice the pointer).
    if (ignoresMouse_) return;
    if (e.kind == Kind::scroll) {
        if (!onScrollEvent || (e.dx == 0 && e.dy == 0 && e.steps == 0)) return;
        onScrollEvent(scrollStep(e, connection_.loop().uptime()));
        return;
    }
    if (!onMouseEvent) return;
    MouseEvent m;
    m.location = e.local;
    m.global = e.global;
    m.modifiers = 0;
    m.pressedButtons = buttons_;
    switch (e.kind) {
        case Kind::enter:
            m.kind = MouseEventKind::entered;
            break;
        case Kind::leave:
            m.kind = MouseEventKind::exited;
            break;
        case Kind::motion:
            m.kind = MouseEventKind::moved;
            break;
        case Kind::button: {
            m.kind = e.pressed ? MouseEventKind::down : MouseEventKind::up;
            m.button = e.button;
            if (e.pressed) {
                // Each press is measured against the one before it and not against the first, so
                // presses at 1000, 1300 and 1650 milliseconds in one spot count 1, 2 and 3.
                // Another button, a longer wait or a move of more than 4 points either way starts
                // again at 1.
                const bool again = e.button == lastButton_ && e.time - lastPress_ <= doubleClickMs &&
                                   std::abs(e.local.x - lastPressAt_.x) <= 4 &&
                                   std::abs(e.local.y - lastPressAt_.y) <= 4;
                clicks_ = again ? clicks_ + 1 : 1;
                lastPress_ = e.time, lastPressAt_ = e.local, lastButton_ = e.button;
            }
            // A release carries the count of the latest press, so both halves of a double click
            // say 2.
            m.clickCount = clicks_;
            break;
        }
        case Kind::scroll:
            return;
    }
    onMouseEvent(m);
}

void WaylandPanelWindow::handleKey(const WaylandKeyEvent& e) {
    switch (e.kind) {
        case WaylandKeyEvent::Kind::focusIn:
        case WaylandKeyEvent::Kind::focusOut: {
            const bool key = e.kind == WaylandKeyEvent::Kind::focusIn;
            // Noted before the check for a repeated state, because setAcceptsTyping() needs to
            // know that the keyboard was here even if key_ does not change.
            if (key && acceptsTyping_) hadKeyboard_ = true;
            if (key == key_) return;
            key_ = key;
            if (onKeyChange) onKeyChange(key);
            return;
        }
        case WaylandKeyEvent::Kind::key:
            // Keys pass only between focusIn and focusOut. hide() also clears key_, so a key that
            // arrives after it is dropped.
            if (key_ && onKeyEvent) onKeyEvent(e.key);
            return;
    }
}

// The window comes back hidden and belongs to the caller; orderFront() puts it up.
std::unique_ptr<PanelWindow> WaylandWindowSystem::makePanel(Rect frame) {
    return std::make_unique<WaylandPanelWindow>(connection_, frame, WaylandPanelWindow::Role::panel);
}

std::unique_ptr<PanelWindow> WaylandWindowSystem::makeWindow(Rect frame, const WindowStyle& style) {
    return std::make_unique<WaylandPanelWindow>(connection_, frame, WaylandPanelWindow::Role::window, style);
}

}  // namespace pelko::platform
