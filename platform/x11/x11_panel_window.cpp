#include "platform/x11/x11_panel_window.h"

#include <cairo.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <unistd.h>
#include <xcb/shape.h>
#include <xcb/shm.h>
#include <xcb/xfixes.h>
#include <xcb/xinput.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>

#include "platform/system_log.h"
#include "platform/url_text.h"
#include "platform/x11/x11_cursors.h"

namespace pelko::platform {

// A frame buffer the server maps too: a frame is handed over without a copy through the socket.
struct X11PanelWindow::SharedImage {
    xcb_connection_t* c = nullptr;
    xcb_shm_seg_t segment = 0;
    uint8_t* data = nullptr;

    ~SharedImage() {
        if (segment) xcb_shm_detach(c, segment);
        if (data) shmdt(data);
    }

    static std::unique_ptr<SharedImage> make(xcb_connection_t* c, size_t bytes) {
        int id = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
        if (id < 0) return nullptr;
        auto image = std::make_unique<SharedImage>();
        image->c = c;
        void* address = shmat(id, nullptr, 0);
        if (address == reinterpret_cast<void*>(-1)) {
            shmctl(id, IPC_RMID, nullptr);
            return nullptr;
        }
        image->data = static_cast<uint8_t*>(address);
        image->segment = xcb_generate_id(c);
        // A server elsewhere (another machine or namespace) cannot map it: then the socket it is.
        auto* error = xcb_request_check(c, xcb_shm_attach_checked(c, image->segment, uint32_t(id), 0));
        shmctl(id, IPC_RMID, nullptr);  // goes once both sides let go
        if (error) {
            free(error);
            image->segment = 0;
            return nullptr;
        }
        return image;
    }
};

namespace {

bool sharedMemoryAllowed = true;

// The windows alive, each under a number never used again: a repaint posted for a window finds
// it by its number (so the posted task is a number, which the loop stores without allocating
// once a frame), or finds it gone.
struct LiveWindow {
    uint64_t serial;
    X11PanelWindow* window;
};
std::vector<LiveWindow>& liveWindows() {
    static auto* windows = new std::vector<LiveWindow>;  // outlives every window
    return *windows;
}
uint64_t nextWindowSerial = 0;

X11PanelWindow* liveWindow(uint64_t serial) {
    for (const LiveWindow& w : liveWindows())
        if (w.serial == serial) return w.window;
    return nullptr;
}

// A frame this small goes through the socket even where the server shares memory: copying it
// costs less than the wake-up that the server's word of a shared frame being read brings (the
// spectrum's bars and the stopwatch's digits change a few thousand pixels, 60 times a second).
constexpr long socketFramePixels = 16 * 1024;

xcb_visualtype_t* argbVisual(xcb_screen_t* screen) {
    for (auto d = xcb_screen_allowed_depths_iterator(screen); d.rem; xcb_depth_next(&d)) {
        if (d.data->depth != 32) continue;
        for (auto v = xcb_depth_visuals_iterator(d.data); v.rem; xcb_visualtype_next(&v))
            if (v.data->_class == XCB_VISUAL_CLASS_TRUE_COLOR) return v.data;
    }
    return nullptr;
}

void setProperty(X11Connection& c, xcb_window_t w, xcb_atom_t property, xcb_atom_t type, uint8_t format,
                 const void* data, uint32_t count) {
    xcb_change_property(c.raw(), XCB_PROP_MODE_REPLACE, w, property, type, format, count, data);
}

MouseButton buttonOf(uint8_t detail) {
    switch (detail) {
        case 1:
            return MouseButton::left;
        case 2:
            return MouseButton::middle;
        case 3:
            return MouseButton::right;
        default:
            return MouseButton::other;
    }
}

// GTK's default double-click time.
constexpr xcb_timestamp_t kDoubleClickMs = 400;

uint32_t modifiersOf(uint16_t state) {
    uint32_t bits = 0;
    if (state & XCB_MOD_MASK_CONTROL) bits |= KeyModifiers::command;
    if (state & XCB_MOD_MASK_SHIFT) bits |= KeyModifiers::shift;
    if (state & XCB_MOD_MASK_1) bits |= KeyModifiers::option;
    if (state & XCB_MOD_MASK_4) bits |= KeyModifiers::control;
    return bits;
}

uint32_t buttonsOf(uint16_t state) {
    uint32_t bits = 0;
    if (state & XCB_BUTTON_MASK_1) bits |= MouseButtons::left;
    if (state & XCB_BUTTON_MASK_2) bits |= MouseButtons::middle;
    if (state & XCB_BUTTON_MASK_3) bits |= MouseButtons::right;
    return bits;
}

}  // namespace

X11PanelWindow::X11PanelWindow(X11Connection& connection, Rect frame, X11Keyboard* keyboard, Role role,
                               const WindowStyle& style)
    : connection_(connection), keyboard_(keyboard), role_(role), frame_(frame) {
    auto* c = connection.raw();
    auto* screen = connection.screen();
    // An ordinary window is opaque: the root's visual suits it and every window manager.
    xcb_visualtype_t* visual = role == Role::window ? nullptr : argbVisual(screen);
    xcb_visualid_t visualId = screen->root_visual;
    depth_ = screen->root_depth;
    if (role == Role::window) {
        ignoresMouse_ = false;
        acceptsTyping_ = true;
    } else if (visual) {
        visualId = visual->visual_id;
        depth_ = 32;
    } else {
        platformNotice("The X server has no visual with alpha; the notch panel is drawn opaque");
    }
    pixels_ = connection.geometry().toPixels(frame);
    window_ = xcb_generate_id(c);
    colormap_ = xcb_generate_id(c);
    // A window of another depth than its parent needs its own colormap and a border pixel.
    xcb_create_colormap(c, XCB_COLORMAP_ALLOC_NONE, colormap_, screen->root, visualId);
    const uint32_t mask =
        XCB_CW_BACK_PIXEL | XCB_CW_BORDER_PIXEL | XCB_CW_OVERRIDE_REDIRECT | XCB_CW_EVENT_MASK | XCB_CW_COLORMAP;
    const uint32_t values[] = {
        0,
        0,
        role == Role::window ? 0u : 1u,
        XCB_EVENT_MASK_EXPOSURE | XCB_EVENT_MASK_BUTTON_PRESS | XCB_EVENT_MASK_BUTTON_RELEASE |
            XCB_EVENT_MASK_POINTER_MOTION | XCB_EVENT_MASK_ENTER_WINDOW | XCB_EVENT_MASK_LEAVE_WINDOW |
            XCB_EVENT_MASK_KEY_PRESS | XCB_EVENT_MASK_KEY_RELEASE | XCB_EVENT_MASK_FOCUS_CHANGE |
            (role == Role::window ? uint32_t(XCB_EVENT_MASK_STRUCTURE_NOTIFY) : 0u),
        colormap_,
    };
    xcb_create_window(c, depth_, window_, screen->root, pixels_.x, pixels_.y, pixels_.width, pixels_.height, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, visualId, mask, values);
    gc_ = xcb_generate_id(c);
    xcb_create_gc(c, gc_, window_, 0, nullptr);

    const std::string name = role == Role::window ? style.title : "Pelko";
    setProperty(connection, window_, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8, name.data(), uint32_t(name.size()));
    setProperty(connection, window_, connection.atom("_NET_WM_NAME"), connection.atom("UTF8_STRING"), 8, name.data(),
                uint32_t(name.size()));
    const char wmClass[] = "pelko\0Pelko";
    setProperty(connection, window_, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8, wmClass, sizeof wmClass);
    // Compositors read the type to leave docks without shadows and fading.
    xcb_atom_t type = connection.atom(role == Role::panel       ? "_NET_WM_WINDOW_TYPE_DOCK"
                                      : role == Role::popUpMenu ? "_NET_WM_WINDOW_TYPE_POPUP_MENU"
                                                                : "_NET_WM_WINDOW_TYPE_NORMAL");
    setProperty(connection, window_, connection.atom("_NET_WM_WINDOW_TYPE"), XCB_ATOM_ATOM, 32, &type, 1);
    if (role == Role::window) describe(style);
    if (role == Role::panel) {
        // Drags announce themselves to aware windows; the drag pasteboard answers them.
        const uint32_t xdndVersion = 5;
        setProperty(connection, window_, connection.atom("XdndAware"), XCB_ATOM_ATOM, 32, &xdndVersion, 1);
    }

    // The desktop's arrow rather than whatever the root shows (an X on a bare server).
    const uint32_t arrow = connection.cursors().cursor(cursor_);
    xcb_change_window_attributes(c, window_, XCB_CW_CURSOR, &arrow);
    if (role != Role::window) applyInputShape();
    connection.addRootEvents(XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY);
    events_ = connection.events.subscribe([this](xcb_generic_event_t* e) { handle(e); });
    rescaled_ = connection.scaleChanged.subscribe([this] { rescale(); });
    connection.flush();
}

X11PanelWindow::~X11PanelWindow() {
    *alive_ = false;
    std::erase_if(liveWindows(), [this](const LiveWindow& w) { return w.window == this; });
    events_.cancel();
    rescaled_.cancel();
    if (key_ && role_ != Role::window) giveUpFocus();
    auto* c = connection_.raw();
    xcb_free_gc(c, gc_);
    xcb_destroy_window(c, window_);
    xcb_free_colormap(c, colormap_);
    dropImage();
    connection_.flush();
}

void X11PanelWindow::allowSharedMemory(bool allowed) {
    sharedMemoryAllowed = allowed;
}

// What the window manager reads of an ordinary window: who owns it, what it may do, its
// size limits and its icon.
void X11PanelWindow::describe(const WindowStyle& style) {
    auto& c = connection_;
    const xcb_atom_t protocols[] = {c.atom("WM_DELETE_WINDOW"), c.atom("_NET_WM_PING")};
    setProperty(c, window_, c.atom("WM_PROTOCOLS"), XCB_ATOM_ATOM, 32, protocols, 2);
    const uint32_t pid = uint32_t(getpid());
    setProperty(c, window_, c.atom("_NET_WM_PID"), XCB_ATOM_CARDINAL, 32, &pid, 1);
    char host[256] = {};
    if (gethostname(host, sizeof host - 1) == 0)
        setProperty(c, window_, XCB_ATOM_WM_CLIENT_MACHINE, XCB_ATOM_STRING, 8, host, uint32_t(strlen(host)));
    // The input hint: without it some window managers never give the window the keyboard.
    const uint32_t hints[9] = {1 | 2, 1, 1, 0, 0, 0, 0, 0, 0};
    setProperty(c, window_, XCB_ATOM_WM_HINTS, XCB_ATOM_WM_HINTS, 32, hints, 9);
    resizable_ = style.resizable;
    describeSize();
    if (!style.resizable) {
        // Moving and closing only: no resizing, minimising or maximising.
        const uint32_t motif[5] = {1, 4 | 32, 0, 0, 0};
        setProperty(c, window_, c.atom("_MOTIF_WM_HINTS"), c.atom("_MOTIF_WM_HINTS"), 32, motif, 5);
    }
    if (style.iconSize > 0 && style.icon.size() == size_t(style.iconSize) * size_t(style.iconSize)) {
        std::vector<uint32_t> icon{uint32_t(style.iconSize), uint32_t(style.iconSize)};
        icon.insert(icon.end(), style.icon.begin(), style.icon.end());
        setProperty(c, window_, c.atom("_NET_WM_ICON"), XCB_ATOM_CARDINAL, 32, icon.data(), uint32_t(icon.size()));
    }
}

// Placed where asked (the owner centres it), and of one size when not resizable.
void X11PanelWindow::describeSize() {
    uint32_t size[18] = {};
    size[0] = 1 | 4 | 8;  // USPosition, PPosition, PSize
    size[1] = uint32_t(int32_t(pixels_.x)), size[2] = uint32_t(int32_t(pixels_.y));
    size[3] = pixels_.width, size[4] = pixels_.height;
    if (!resizable_) {
        size[0] |= 16 | 32;  // PMinSize, PMaxSize
        size[5] = size[7] = pixels_.width;
        size[6] = size[8] = pixels_.height;
    }
    setProperty(connection_, window_, XCB_ATOM_WM_NORMAL_HINTS, XCB_ATOM_WM_SIZE_HINTS, 32, size, 18);
}

void X11PanelWindow::rescale() {
    const auto pixels = connection_.geometry().toPixels(frame_);
    uint32_t values[4];
    uint16_t mask = XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT;
    if (role_ == Role::window) {
        // The window manager keeps it where it is; its size in points stays.
        if (pixels.width == pixels_.width && pixels.height == pixels_.height) return rescaleCursor();
        pixels_.width = pixels.width, pixels_.height = pixels.height;
        describeSize();
        values[0] = pixels.width, values[1] = pixels.height;
    } else {
        if (pixels.x == pixels_.x && pixels.y == pixels_.y && pixels.width == pixels_.width &&
            pixels.height == pixels_.height)
            return rescaleCursor();
        pixels_ = pixels;
        mask |= XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y;
        values[0] = uint32_t(int32_t(pixels.x)), values[1] = uint32_t(int32_t(pixels.y));
        values[2] = pixels.width, values[3] = pixels.height;
    }
    xcb_configure_window(connection_.raw(), window_, mask, values);
    // The strip kept in the input shape under Xwayland is in the window's pixels.
    if (!inputRegion_.empty() && connection_.underXwayland()) applyInputShape();
    rescaleCursor();
    whole_ = true;
    setNeedsDisplay();
}

void X11PanelWindow::rescaleCursor() {
    // The cursors were made anew for the new size.
    const uint32_t id = connection_.cursors().cursor(cursor_);
    xcb_change_window_attributes(connection_.raw(), window_, XCB_CW_CURSOR, &id);
    connection_.flush();
}

Rect X11PanelWindow::frame() const {
    if (role_ != Role::window || !mapped_) return frame_;
    // The window manager moves its frame, and the window with it.
    auto* c = connection_.raw();
    auto* reply =
        xcb_translate_coordinates_reply(c, xcb_translate_coordinates(c, window_, connection_.root(), 0, 0), nullptr);
    if (!reply) return frame_;
    xcb_rectangle_t at{reply->dst_x, reply->dst_y, pixels_.width, pixels_.height};
    free(reply);
    connection_.scheduleDispatch();
    return connection_.geometry().toPoints(at);
}

void X11PanelWindow::dropImage() {
    if (image_) cairo_surface_destroy(image_);
    image_ = nullptr;
    imageScale_ = 0;
    shm_.reset();
}

void X11PanelWindow::makeImage(int w, int h) {
    dropImage();
    int stride = cairo_format_stride_for_width(CAIRO_FORMAT_ARGB32, w);
    if (sharedMemoryAllowed && connection_.hasShm())
        shm_ = SharedImage::make(connection_.raw(), size_t(stride) * size_t(h));
    image_ = shm_ ? cairo_image_surface_create_for_data(shm_->data, CAIRO_FORMAT_ARGB32, w, h, stride)
                  : cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    connection_.scheduleDispatch();
}

void X11PanelWindow::setFrame(Rect frame) {
    auto pixels = connection_.geometry().toPixels(frame);
    bool resized = pixels.width != pixels_.width || pixels.height != pixels_.height;
    frame_ = frame;
    pixels_ = pixels;
    const uint32_t values[] = {uint32_t(int32_t(pixels.x)), uint32_t(int32_t(pixels.y)), pixels.width, pixels.height};
    xcb_configure_window(connection_.raw(), window_,
                         XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y | XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT,
                         values);
    if (!inputRegion_.empty() && connection_.underXwayland()) applyInputShape();
    connection_.flush();
    if (resized) setNeedsDisplay();
}

void X11PanelWindow::orderFront() {
    if (!visible_) {
        visible_ = true;
        whole_ = true;  // an unmapped window's pixels are gone
        // The first frame waits for the server's Expose, which follows the map at once.
        xcb_map_window(connection_.raw(), window_);
    }
    raise();
}

void X11PanelWindow::orderOut() {
    if (!visible_) return;
    if (key_ && role_ != Role::window) giveUpFocus();
    visible_ = false;
    mapped_ = focusOnMap_ = pointerInside_ = false;
    xcb_unmap_window(connection_.raw(), window_);
    connection_.flush();
}

void X11PanelWindow::raise() {
    const uint32_t above = XCB_STACK_MODE_ABOVE;
    xcb_configure_window(connection_.raw(), window_, XCB_CONFIG_WINDOW_STACK_MODE, &above);
    connection_.flush();
}

void X11PanelWindow::setIgnoresMouseEvents(bool ignores) {
    if (ignores == ignoresMouse_) return;
    ignoresMouse_ = ignores;
    applyInputShape();
    connection_.flush();
}

void X11PanelWindow::setInputRegion(const std::vector<Rect>& region) {
    if (region == inputRegion_) return;
    inputRegion_ = region;
    if (connection_.underXwayland() && ignoresMouse_) {
        applyInputShape();
        connection_.flush();
    }
}

void X11PanelWindow::applyInputShape() {
    auto* c = connection_.raw();
    if (ignoresMouse_) {
        // An empty input region: the pointer falls through to whatever lies below. Under
        // Xwayland the region the owner gave stays in it.
        std::vector<xcb_rectangle_t> rects;
        if (connection_.underXwayland())
            for (const Rect& r : inputRegion_) {
                auto px = connection_.geometry().toPixels(r);
                px.x = int16_t(px.x - pixels_.x);
                px.y = int16_t(px.y - pixels_.y);
                rects.push_back(px);
            }
        xcb_xfixes_region_t region = xcb_generate_id(c);
        xcb_xfixes_create_region(c, region, uint32_t(rects.size()), rects.data());
        xcb_xfixes_set_window_shape_region(c, window_, XCB_SHAPE_SK_INPUT, 0, 0, region);
        xcb_xfixes_destroy_region(c, region);
    } else {
        xcb_xfixes_set_window_shape_region(c, window_, XCB_SHAPE_SK_INPUT, 0, 0, XCB_NONE);
    }
    // Closing, the compositor takes the new shape only at a map (see remapSoon). Opening while X
    // has not seen the pointer over the panel (it left the strip upwards) needs one too: the
    // compositor picks the window under a resting pointer again only when a window maps, so a
    // move straight out of the open notch, never entered, would go unheard.
    if (connection_.underXwayland() && visible_ && role_ == Role::panel && (ignoresMouse_ || !pointerInside_))
        remapSoon(0);
}

// GNOME's compositor (mutter 43) takes an X window's input shape when the window is mapped,
// and lets the window's next frame after that take the pointer everywhere again. Under
// Xwayland the panel is therefore mapped afresh when its shape changes, and, while it ignores
// the mouse, once its frames have stopped for a moment; the frame that repaints it after the
// new map comes before the compositor takes the shape.
void X11PanelWindow::remapSoon(double seconds) {
    std::weak_ptr<bool> alive = alive_;
    remap_ = connection_.loop().schedule(seconds, [this, alive] {
        if (!alive.lock() || !visible_) return;
        // The paint that follows the map must go at once: not while the server still reads
        // the last frame.
        if (shmBusy_) return remapSoon(0.02);
        xcb_unmap_window(connection_.raw(), window_);
        xcb_map_window(connection_.raw(), window_);
        // Painted whole at once, before the compositor takes the window's shape; the Expose
        // the map brings finds it painted.
        whole_ = true;
        remapped_ = true;
        exposed_ = true;
        display();
        connection_.flush();
    });
}

// Under Xwayland X hears raw motion whenever the pointer is over an X surface. Over the
// closed panel but off its strip, the compositor has let a frame give the panel the pointer
// again: a fresh map puts that right.
void X11PanelWindow::pointerOverXwayland() {
    if (checkPosted_) return;
    checkPosted_ = true;
    std::weak_ptr<bool> alive = alive_;
    connection_.loop().post([this, alive] {
        if (!alive.lock()) return;
        checkPosted_ = false;
        if (!visible_ || !ignoresMouse_ || remap_.isActive()) return;
        auto* c = connection_.raw();
        auto* reply = xcb_query_pointer_reply(c, xcb_query_pointer(c, connection_.root()), nullptr);
        if (!reply) return;
        const Point p = connection_.geometry().toPoints(reply->root_x, reply->root_y);
        free(reply);
        connection_.scheduleDispatch();
        if (!frame_.contains(p)) return;
        for (const Rect& r : inputRegion_)
            if (r.contains(p)) return;
        remapSoon(0);
    });
}

// Under Xwayland a leave names the last place X saw, not where the pointer went. Off the
// closed notch's strip upwards it went into the desktop's bar over the notch: at the top of the
// screen the panel hangs from. Any other way it went away.
void X11PanelWindow::pointerLeft(Point global) {
    std::optional<Point> where;
    if (ignoresMouse_ && role_ == Role::panel) {
        bool up = lastY_ < enteredY_;
        if (lastY_ == enteredY_)
            // Seen once: it went out through the nearer edge of the strip it was seen on.
            for (const Rect& r : inputRegion_)
                if (r.contains(global)) up = global.y >= r.midY();
        if (up) where = Point{global.x, frame_.maxY() - 0.5};
    }
    connection_.pointerLeftForWayland.send(where);
}

void X11PanelWindow::setAcceptsTyping(bool accepts) {
    acceptsTyping_ = accepts;
    if (!accepts && key_) giveUpFocus();
}

void X11PanelWindow::setKey(bool key) {
    if (key == key_) return;
    key_ = key;
    if (onKeyChange) onKeyChange(key);
}

void X11PanelWindow::focusWhenMapped() {
    focusOnMap_ = false;
    xcb_set_input_focus(connection_.raw(), XCB_INPUT_FOCUS_PARENT, window_, XCB_CURRENT_TIME);
    connection_.flush();
}

void X11PanelWindow::giveUpFocus() {
    // Hand the focus back to where it was, as a panel that stops being key does.
    auto* c = connection_.raw();
    xcb_window_t back = focusBefore_ != XCB_NONE ? focusBefore_ : xcb_window_t(XCB_INPUT_FOCUS_POINTER_ROOT);
    xcb_set_input_focus(c, XCB_INPUT_FOCUS_POINTER_ROOT, back, XCB_CURRENT_TIME);
    key_ = false;
    connection_.flush();
}

void X11PanelWindow::makeKey() {
    if (role_ == Role::window) {
        if (!visible_) return;
        // Asks the window manager to activate it (as a pager would: ahead of other programs),
        // and takes the focus itself once the window is on screen, for a desktop without one.
        xcb_client_message_event_t ask{};
        ask.response_type = XCB_CLIENT_MESSAGE;
        ask.format = 32;
        ask.window = window_;
        ask.type = connection_.atom("_NET_ACTIVE_WINDOW");
        ask.data.data32[0] = 2;
        ask.data.data32[1] = XCB_CURRENT_TIME;
        xcb_send_event(connection_.raw(), 0, connection_.root(),
                       XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                       reinterpret_cast<const char*>(&ask));
        if (mapped_)
            focusWhenMapped();
        else
            focusOnMap_ = true;
        return;
    }
    if (!acceptsTyping_ || !visible_ || key_) return;
    auto* c = connection_.raw();
    if (auto* reply = xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr)) {
        focusBefore_ = reply->focus == window_ ? XCB_NONE : reply->focus;
        free(reply);
    }
    xcb_set_input_focus(c, XCB_INPUT_FOCUS_POINTER_ROOT, window_, XCB_CURRENT_TIME);
    key_ = true;
    connection_.flush();
    connection_.scheduleDispatch();
}

void X11PanelWindow::setCursor(Cursor cursor) {
    if (cursor == cursor_) return;
    cursor_ = cursor;
    const uint32_t id = connection_.cursors().cursor(cursor);
    xcb_change_window_attributes(connection_.raw(), window_, XCB_CW_CURSOR, &id);
    connection_.flush();
}

void X11PanelWindow::setNeedsDisplay() {
    if (paintPosted_) return;
    paintPosted_ = true;
    if (serial_ == 0) {
        serial_ = ++nextWindowSerial;
        liveWindows().push_back({serial_, this});
    }
    connection_.loop().post([serial = serial_] {
        if (X11PanelWindow* window = liveWindow(serial)) window->display();
    });
}

void X11PanelWindow::display() {
    paintPosted_ = false;
    if (!visible_) return;
    if (shmBusy_) {
        // The server still reads the last frame from the shared buffer: paint when it is done.
        paintAgain_ = true;
        return;
    }
    ++paints_;
    int w = pixels_.width, h = pixels_.height;
    if (!image_ || cairo_image_surface_get_width(image_) != w || cairo_image_surface_get_height(image_) != h) {
        makeImage(w, h);
        whole_ = true;
    }
    double scale = backingScale();
    // Set again, the same scale would still mark the image changed and work its matrix out anew.
    if (scale != imageScale_) {
        cairo_surface_set_device_scale(image_, scale, scale);
        imageScale_ = scale;
    }
    cairo_t* cr = cairo_create(image_);
    auto& rects = rects_;
    rects.clear();
    const xcb_rectangle_t all{0, 0, uint16_t(w), uint16_t(h)};
    if (partialPainter_) {
        const bool whole = std::exchange(whole_, false);
        auto drawn = partialPainter_(cr, frame_.size, scale, whole);
        if (whole) {
            rects.push_back(all);
        } else {
            for (const Rect& r : drawn) {
                // Points to whole pixels, cut to the image.
                int x0 = std::max(0, int(std::floor(r.minX() * scale))),
                    y0 = std::max(0, int(std::floor(r.minY() * scale)));
                int x1 = std::min(w, int(std::ceil(r.maxX() * scale))),
                    y1 = std::min(h, int(std::ceil(r.maxY() * scale)));
                if (x1 > x0 && y1 > y0)
                    rects.push_back({int16_t(x0), int16_t(y0), uint16_t(x1 - x0), uint16_t(y1 - y0)});
            }
        }
    } else {
        cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
        cairo_paint(cr);
        cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
        if (painter_) painter_(cr, frame_.size, scale);
        rects.push_back(all);
    }
    cairo_destroy(cr);
    cairo_surface_flush(image_);
    upload(rects);
}

void X11PanelWindow::upload(const std::vector<xcb_rectangle_t>& rects) {
    lastUpload_ = 0;
    for (const auto& r : rects) lastUpload_ += long(r.width) * r.height;
    if (rects.empty()) return;
    if (connection_.underXwayland() && role_ == Role::panel && ignoresMouse_ && !std::exchange(remapped_, false))
        remapSoon(0.3);
    // Cairo's ARGB32 is premultiplied native-endian 32-bit, what a depth-32 TrueColor visual takes.
    auto* c = connection_.raw();
    const int w = cairo_image_surface_get_width(image_), h = cairo_image_surface_get_height(image_);
    const uint8_t* data = cairo_image_surface_get_data(image_);
    const int stride = cairo_image_surface_get_stride(image_);
    lastUploadBy_ = shm_ && lastUpload_ > socketFramePixels ? Upload::sharedMemory : Upload::socket;
    if (lastUploadBy_ == Upload::sharedMemory) {
        // Each rectangle straight from the shared buffer; the last one says when the server is done.
        for (size_t i = 0; i < rects.size(); ++i) {
            const auto& r = rects[i];
            xcb_shm_put_image(c, window_, gc_, uint16_t(w), uint16_t(h), uint16_t(r.x), uint16_t(r.y), r.width,
                              r.height, r.x, r.y, depth_, XCB_IMAGE_FORMAT_Z_PIXMAP, i + 1 == rects.size(),
                              shm_->segment, 0);
        }
        shmBusy_ = true;
    } else {
        const uint32_t maxBytes = xcb_get_maximum_request_length(c) * 4 - 64;
        auto& rows = rows_;
        for (const auto& r : rects) {
            const size_t rowBytes = size_t(r.width) * 4;
            const int rowsPerRequest = std::max(1, int(maxBytes / uint32_t(rowBytes)));
            for (int y = r.y; y < r.y + r.height; y += rowsPerRequest) {
                const int count = std::min(rowsPerRequest, r.y + r.height - y);
                const uint8_t* first = data + size_t(y) * size_t(stride) + size_t(r.x) * 4;
                if (r.x == 0 && r.width == w) {
                    xcb_put_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, window_, gc_, r.width, uint16_t(count), 0, int16_t(y),
                                  0, depth_, uint32_t(size_t(count) * rowBytes), first);
                    continue;
                }
                // A narrower rectangle's rows are packed together first.
                rows.resize(size_t(count) * rowBytes);
                for (int i = 0; i < count; ++i)
                    std::copy(first + size_t(i) * size_t(stride), first + size_t(i) * size_t(stride) + rowBytes,
                              rows.begin() + long(size_t(i) * rowBytes));
                xcb_put_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, window_, gc_, r.width, uint16_t(count), r.x, int16_t(y), 0,
                              depth_, uint32_t(rows.size()), rows.data());
            }
        }
    }
    connection_.flush();
}

void X11PanelWindow::handle(xcb_generic_event_t* e) {
    const auto& g = connection_.geometry();
    auto mouse = [&](MouseEventKind kind, uint8_t detail, int16_t x, int16_t y, int16_t rootX, int16_t rootY,
                     uint16_t state, int clickCount = 1) {
        // A panel that ignores the mouse hears of it only through its strip under Xwayland,
        // which is for the global input alone.
        if (!onMouseEvent || (ignoresMouse_ && role_ != Role::window)) return;
        MouseEvent m;
        m.kind = kind;
        m.button = buttonOf(detail);
        m.location = {x / g.scale, y / g.scale};
        m.global = g.toPoints(rootX, rootY);
        m.pressedButtons = buttonsOf(state);
        m.modifiers = modifiersOf(state);
        m.clickCount = clickCount;
        onMouseEvent(m);
    };
    if (shm_ && e->response_type == 0 &&
        reinterpret_cast<xcb_generic_error_t*>(e)->major_code == connection_.majorOpcode(&xcb_shm_id)) {
        // The server would not take the shared buffer after all: go on through the socket.
        platformNotice("The X server refused a shared-memory frame; frames go through the socket");
        shmBusy_ = false;
        sharedMemoryAllowed = false;
        dropImage();
        setNeedsDisplay();
        return;
    }
    if (shm_ && (e->response_type & ~0x80) == connection_.firstEvent(&xcb_shm_id) + XCB_SHM_COMPLETION) {
        auto* done = reinterpret_cast<xcb_shm_completion_event_t*>(e);
        if (done->drawable != window_) return;
        shmBusy_ = false;
        if (std::exchange(paintAgain_, false)) display();
        return;
    }
    if (connection_.underXwayland() && role_ == Role::panel && ignoresMouse_ &&
        (e->response_type & ~0x80) == XCB_GE_GENERIC) {
        auto* ge = reinterpret_cast<xcb_ge_generic_event_t*>(e);
        if (ge->extension == connection_.majorOpcode(&xcb_input_id) && ge->event_type == XCB_INPUT_RAW_MOTION)
            pointerOverXwayland();
    }
    switch (e->response_type & ~0x80) {
        case XCB_EXPOSE:
            if (reinterpret_cast<xcb_expose_event_t*>(e)->window == window_ && !std::exchange(exposed_, false)) {
                whole_ = true;
                setNeedsDisplay();
            }
            break;
        case XCB_BUTTON_PRESS:
        case XCB_BUTTON_RELEASE: {
            auto* b = reinterpret_cast<xcb_button_press_event_t*>(e);
            if (b->event != window_) break;
            bool down = (e->response_type & ~0x80) == XCB_BUTTON_PRESS;
            if (auto step = wheelStepEvent(b->detail)) {
                if (!down || !onScrollEvent) break;
                step->location = g.toPoints(b->root_x, b->root_y);
                step->uptime = connection_.loop().uptime();
                onScrollEvent(*step);
                break;
            }
            if (down && b->detail == 1 && role_ != Role::window) makeKey();
            if (down) {
                // X has no double click: presses of one button close in time and place count up.
                bool again = b->detail == lastButton_ && b->time - lastPress_ <= kDoubleClickMs &&
                             std::abs(b->event_x - lastPressX_) <= 4 && std::abs(b->event_y - lastPressY_) <= 4;
                clicks_ = again ? clicks_ + 1 : 1;
                lastPress_ = b->time, lastPressX_ = b->event_x, lastPressY_ = b->event_y, lastButton_ = b->detail;
            }
            mouse(down ? MouseEventKind::down : MouseEventKind::up, b->detail, b->event_x, b->event_y, b->root_x,
                  b->root_y, b->state, clicks_);
            break;
        }
        case XCB_MOTION_NOTIFY: {
            auto* m = reinterpret_cast<xcb_motion_notify_event_t*>(e);
            if (m->event != window_) break;
            lastY_ = m->event_y;
            mouse(MouseEventKind::moved, 0, m->event_x, m->event_y, m->root_x, m->root_y, m->state);
            break;
        }
        case XCB_ENTER_NOTIFY:
        case XCB_LEAVE_NOTIFY: {
            auto* m = reinterpret_cast<xcb_enter_notify_event_t*>(e);
            if (m->event != window_) break;
            const bool enter = (e->response_type & ~0x80) == XCB_ENTER_NOTIFY;
            if (enter) enteredY_ = lastY_ = m->event_y;
            if (enter || (m->mode == XCB_NOTIFY_MODE_NORMAL && m->detail != XCB_NOTIFY_DETAIL_INFERIOR))
                pointerInside_ = enter;
            mouse(enter ? MouseEventKind::entered : MouseEventKind::exited, 0, m->event_x, m->event_y, m->root_x,
                  m->root_y, m->state);
            if (!enter && connection_.underXwayland() && role_ != Role::window && m->mode == XCB_NOTIFY_MODE_NORMAL &&
                m->detail != XCB_NOTIFY_DETAIL_INFERIOR)
                pointerLeft(g.toPoints(m->root_x, m->root_y));
            break;
        }
        case XCB_KEY_PRESS:
        case XCB_KEY_RELEASE: {
            auto* k = reinterpret_cast<xcb_key_press_event_t*>(e);
            if (k->event != window_ || !key_ || !onKeyEvent) break;
            bool down = (e->response_type & ~0x80) == XCB_KEY_PRESS;
            if (keyboard_) {
                onKeyEvent(keyboard_->translate(down, k->detail, k->state));
            } else {
                KeyEvent plain;
                plain.down = down;
                plain.keycode = k->detail;
                onKeyEvent(plain);
            }
            break;
        }
        case XCB_FOCUS_IN: {
            auto* f = reinterpret_cast<xcb_focus_in_event_t*>(e);
            if (role_ == Role::window && f->event == window_ && f->detail != XCB_NOTIFY_DETAIL_POINTER &&
                f->mode != XCB_NOTIFY_MODE_GRAB)
                setKey(true);
            break;
        }
        case XCB_SELECTION_NOTIFY: {
            auto* n = reinterpret_cast<xcb_selection_notify_event_t*>(e);
            if (n->requestor == window_ && n->selection == connection_.atom("XdndSelection")) dropArrived(*n);
            break;
        }
        case XCB_FOCUS_OUT: {
            auto* f = reinterpret_cast<xcb_focus_out_event_t*>(e);
            // The pointer's own focus leaving (the panel under the pointer taking the focus for
            // itself) and a child taking it are no loss of the keyboard.
            if (f->event == window_ && f->mode == XCB_NOTIFY_MODE_NORMAL && f->detail != XCB_NOTIFY_DETAIL_POINTER &&
                f->detail != XCB_NOTIFY_DETAIL_INFERIOR)
                setKey(false);
            break;
        }
        case XCB_MAP_NOTIFY: {
            auto* m = reinterpret_cast<xcb_map_notify_event_t*>(e);
            if (role_ == Role::window) {
                if (m->window == window_ && m->event == window_) {
                    mapped_ = true;
                    if (focusOnMap_) focusWhenMapped();
                }
                break;
            }
            // Another program's ordinary window came up: stay above it.
            if (visible_ && m->event == connection_.root() && m->window != window_ && !m->override_redirect) raise();
            break;
        }
        case XCB_CONFIGURE_NOTIFY: {
            auto* m = reinterpret_cast<xcb_configure_notify_event_t*>(e);
            if (role_ != Role::window && visible_ && m->event == connection_.root() && m->window != window_ &&
                !m->override_redirect && m->above_sibling != XCB_NONE)
                raise();
            break;
        }
        case XCB_CLIENT_MESSAGE: {
            auto* m = reinterpret_cast<xcb_client_message_event_t*>(e);
            // Drags of other programs (XDND's messages) and the window manager's.
            if (m->window == window_ && m->format == 32 && m->type != connection_.atom("WM_PROTOCOLS")) {
                dragMessage(*m);
                break;
            }
            if (role_ != Role::window || m->window != window_ || m->type != connection_.atom("WM_PROTOCOLS")) break;
            if (m->data.data32[0] == connection_.atom("_NET_WM_PING")) {
                xcb_client_message_event_t pong = *m;
                pong.window = connection_.root();
                xcb_send_event(connection_.raw(), 0, connection_.root(),
                               XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                               reinterpret_cast<const char*>(&pong));
                connection_.flush();
            } else if (m->data.data32[0] == connection_.atom("WM_DELETE_WINDOW")) {
                // On a later turn: the owner may let the window go, which it cannot from inside its handler.
                std::weak_ptr<bool> alive = alive_;
                connection_.loop().post([this, alive] {
                    if (auto a = alive.lock(); a && *a && onCloseRequest) onCloseRequest();
                });
            }
            break;
        }
        default:
            break;
    }
}

void X11PanelWindow::dragReply(xcb_window_t source, const char* message, uint32_t flags, uint32_t action) {
    xcb_client_message_event_t m{};
    m.response_type = XCB_CLIENT_MESSAGE;
    m.format = 32;
    m.window = source;
    m.type = connection_.atom(message);
    m.data.data32[0] = window_;
    m.data.data32[1] = flags;
    m.data.data32[4] = action;  // XdndStatus: the action taken; XdndFinished: data32[2], set below
    if (std::string_view(message) == "XdndFinished") {
        m.data.data32[2] = action;
        m.data.data32[4] = 0;
    }
    xcb_send_event(connection_.raw(), 0, source, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&m));
    connection_.flush();
}

void X11PanelWindow::dragMessage(const xcb_client_message_event_t& m) {
    const xcb_atom_t type = m.type;
    const xcb_window_t source = m.data.data32[0];
    const uint32_t copy = connection_.atom("XdndActionCopy");
    if (type == connection_.atom("XdndEnter")) {
        IncomingDrag drag;
        drag.source = source;
        if (m.data.data32[1] & 1) {
            // More than three types: the source's list has them.
            auto* c = connection_.raw();
            auto cookie = xcb_get_property(c, 0, source, connection_.atom("XdndTypeList"), XCB_ATOM_ATOM, 0, 256);
            if (auto* r = xcb_get_property_reply(c, cookie, nullptr)) {
                if (r->format == 32) {
                    auto* atoms = static_cast<const xcb_atom_t*>(xcb_get_property_value(r));
                    for (int i = 0, n = xcb_get_property_value_length(r) / 4; i < n; ++i)
                        drag.types.push_back(connection_.atomName(atoms[i]));
                }
                free(r);
            }
        } else {
            for (int i = 2; i < 5; ++i)
                if (m.data.data32[i] != XCB_ATOM_NONE) drag.types.push_back(connection_.atomName(m.data.data32[i]));
        }
        drag_ = std::move(drag);
    } else if (type == connection_.atom("XdndPosition")) {
        if (!drag_ || drag_->source != source || drag_->dropping) {
            dragReply(source, "XdndStatus", 0, XCB_NONE);
            return;
        }
        const auto& g = connection_.geometry();
        const int16_t rootX = int16_t(m.data.data32[2] >> 16), rootY = int16_t(m.data.data32[2] & 0xffff);
        drag_->location = {(rootX - pixels_.x) / g.scale, (rootY - pixels_.y) / g.scale};
        drag_->accepted = acceptsDrag && acceptsDrag(drag_->location, drag_->types);
        // Bit 1: keep sending positions, the answer may change within the window.
        dragReply(source, "XdndStatus", (drag_->accepted ? 1u : 0u) | 2u, drag_->accepted ? copy : XCB_NONE);
    } else if (type == connection_.atom("XdndLeave")) {
        if (drag_ && drag_->source == source) drag_.reset();
    } else if (type == connection_.atom("XdndDrop")) {
        if (!drag_ || drag_->source != source || !drag_->accepted) {
            drag_.reset();
            dragReply(source, "XdndFinished", 0, XCB_NONE);
            return;
        }
        drag_->dropping = true;
        xcb_convert_selection(connection_.raw(), window_, connection_.atom("XdndSelection"),
                              connection_.atom("text/uri-list"), connection_.atom("PELKO_DROP"), m.data.data32[2]);
        connection_.flush();
    }
}

void X11PanelWindow::dropArrived(const xcb_selection_notify_event_t& n) {
    if (!drag_ || !drag_->dropping) return;
    auto drag = std::move(*drag_);
    drag_.reset();
    std::string list;
    if (n.property != XCB_NONE) {
        // A file list is short; a source that offers more than 1 MB (or in steps) gets no drop.
        auto* c = connection_.raw();
        auto cookie = xcb_get_property(c, 1, window_, n.property, XCB_GET_PROPERTY_TYPE_ANY, 0, (1u << 20) / 4);
        if (auto* r = xcb_get_property_reply(c, cookie, nullptr)) {
            if (r->format == 8 && r->bytes_after == 0 && r->type != connection_.atom("INCR"))
                list.assign(static_cast<const char*>(xcb_get_property_value(r)),
                            size_t(xcb_get_property_value_length(r)));
            free(r);
        }
    }
    const auto uris = parseURIList(list);
    const bool taken = !uris.empty() && dropURIs && dropURIs(drag.location, uris);
    dragReply(drag.source, "XdndFinished", taken ? 1u : 0u, taken ? connection_.atom("XdndActionCopy") : XCB_NONE);
}

bool X11PanelWindow::beginDragOut(const std::vector<std::string>& uris) {
    return dragSource_ && dragSource_->begin(window_, uris);
}

bool X11PanelWindow::isDraggingOut() const {
    return dragSource_ && dragSource_->isDragging();
}

X11WindowSystem::X11WindowSystem(X11Connection& connection)
    : connection_(connection),
      keyboard_(std::make_unique<X11Keyboard>(connection)),
      dragSource_(std::make_unique<X11DragSource>(connection)) {}

std::unique_ptr<PanelWindow> X11WindowSystem::makePanel(Rect frame) {
    auto panel = std::make_unique<X11PanelWindow>(connection_, frame, keyboard_.get());
    panel->setDragSource(dragSource_.get());
    return panel;
}

std::unique_ptr<PanelWindow> X11WindowSystem::makeWindow(Rect frame, const WindowStyle& style) {
    return std::make_unique<X11PanelWindow>(connection_, frame, keyboard_.get(), X11PanelWindow::Role::window, style);
}

}  // namespace pelko::platform
