// One connection to the X server, shared by the program's windows, its global input and its
// drag pasteboard. The run loop watches the connection's socket; every event goes to the
// handlers on the main thread. Points are the program's global coordinates (origin at the
// bottom left of the primary screen, y upwards); the connection converts them to pixels.
#pragma once

#include <xcb/xcb.h>

#include <map>
#include <memory>
#include <optional>
#include <string>

#include "platform/geometry.h"
#include "platform/published.h"
#include "platform/run_loop.h"
#include "platform/x11/x11_cursors.h"

namespace pelko::platform {

// Where the program's points lie on the X screen.
struct X11Geometry {
    double scale = 1;       // pixels per point
    int primaryBottom = 0;  // the primary screen's bottom edge, in root pixels (y down)
    xcb_rectangle_t toPixels(Rect points) const;
    Point toPoints(int x, int y) const;
    Rect toPoints(xcb_rectangle_t pixels) const;
};

class X11Connection {
public:
    // Connects to the display (nullptr: $DISPLAY); nullptr when there is none.
    static std::unique_ptr<X11Connection> open(RunLoop& loop, const char* display = nullptr);
    ~X11Connection();
    X11Connection(const X11Connection&) = delete;
    X11Connection& operator=(const X11Connection&) = delete;

    xcb_connection_t* raw() const { return c_; }
    xcb_screen_t* screen() const { return screen_; }
    xcb_window_t root() const { return screen_->root; }
    RunLoop& loop() const { return loop_; }
    bool hasError() const { return xcb_connection_has_error(c_) != 0; }

    // Defaults to scale 1 and the root's bottom edge; the screens service sets the bottom edge,
    // the desktop's scale (X11DesktopScale) the scale.
    const X11Geometry& geometry() const { return geometry_; }
    // A new scale reaches the windows, the screens and the cursors (scaleChanged).
    void setGeometry(X11Geometry geometry);
    // The desktop's scale with the pointer's theme and size at it (0 pixels: 24 points at the
    // scale), in one change.
    void setScale(double scale, CursorStyle cursors);
    CursorStyle cursorStyle() const;

    xcb_atom_t atom(const std::string& name);
    std::string atomName(xcb_atom_t atom);
    // Adds to the events this client hears on the root window.
    void addRootEvents(uint32_t mask);
    // Adds to the XInput 2 events (XCB_INPUT_XI_EVENT_MASK_* bits) this client hears on the root
    // window from all master devices; a second selection would replace the first, so all go here.
    void addInput2RootEvents(uint32_t mask);
    // The first event code of an extension (0 when the server lacks it).
    uint8_t firstEvent(xcb_extension_t* extension) const;
    uint8_t majorOpcode(xcb_extension_t* extension) const;
    // XInput 2 with raw events, which the global input needs.
    bool hasInput2() const { return hasInput2_; }
    // MIT-SHM, for handing frames over without copying them through the socket.
    bool hasShm() const { return hasShm_; }

    // Sends what is buffered and waits until the server has handled it; the events that came
    // back on the way are dispatched before this returns.
    void sync();
    void flush();
    // Dispatches events that arrived while a reply was awaited (on the next loop turn).
    void scheduleDispatch();

    // Whether the server is Xwayland, inside a Wayland compositor: X then sees the pointer only
    // over X windows. The program's forms set it once they know.
    bool underXwayland() const { return xwayland_; }
    void setUnderXwayland(bool xwayland) { xwayland_ = xwayland; }
    // Under Xwayland: the pointer left one of the program's windows for a place X cannot see
    // (a Wayland surface). Where it is taken to be (none: away from the program's windows)
    // until X sees it again.
    Signal<std::optional<Point>> pointerLeftForWayland;

    // The desktop's pointer shapes, loaded on first use.
    X11Cursors& cursors();

    // Every event, errors included (response type 0), before it is freed.
    Signal<xcb_generic_event_t*> events;
    // After the scale or the pointer's style changed: windows take their sizes in pixels anew
    // and redraw, the screens report new frames in points.
    Signal<> scaleChanged;
    // Once, when the connection breaks off (the server ended or went away); nothing comes after.
    Signal<> brokeOff;

private:
    X11Connection(RunLoop& loop, xcb_connection_t* c, xcb_screen_t* screen);
    void dispatch();
    // After the geometry or the cursors' style changed.
    void followScale(bool rescaled);

    RunLoop& loop_;
    xcb_connection_t* c_;
    xcb_screen_t* screen_;
    X11Geometry geometry_;
    CursorStyle cursorStyle_{{}, 0};
    std::map<std::string, xcb_atom_t> atoms_;
    uint32_t rootEvents_ = 0;
    uint32_t input2RootEvents_ = 0;
    bool hasInput2_ = false;
    bool hasShm_ = false;
    bool xwayland_ = false;
    Cancellable watch_;
    std::unique_ptr<X11Cursors> cursors_;
    bool dispatchPosted_ = false;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace pelko::platform
