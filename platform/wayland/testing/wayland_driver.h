// Test support: drives a wlroots compositor as a user would, through a client of the tests'
// own: a virtual pointer (zwlr_virtual_pointer_v1) that moves, presses and scrolls, typing
// through wtype, screenshots through grim, and a native window of its own ("under") that fills
// the screen beneath the notch and logs what the pointer does to it. Points are global (origin
// at the bottom left of the screen, y up) on a one-screen desktop of the given size.
#pragma once

#include <cairo.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/geometry.h"
#include "platform/run_loop.h"

struct wl_display;

namespace pelko::testing {

class WaylandDriver {
public:
    // Connects to the compositor's socket; isConnected() says whether it worked, canPoint()
    // whether the compositor made it a virtual pointer (wlroots does). The window is made only
    // when asked for (showUnder()).
    WaylandDriver(platform::RunLoop& loop, const std::string& display, Size screen);
    ~WaylandDriver();
    WaylandDriver(const WaylandDriver&) = delete;
    WaylandDriver& operator=(const WaylandDriver&) = delete;
    bool isConnected() const;
    bool canPoint() const;
    // The desktop's screens side by side now span this size (a screen came or went).
    void setScreen(Size screen);

    void moveTo(Point global);
    // Moves there in steps, as a hand glides.
    void glide(Point from, Point to, int steps = 12);
    void press(int button = 0x110);  // BTN_LEFT
    void release(int button = 0x110);
    void click(int button = 0x110);
    // Two fingers on a touchpad: each step moves (dx right, dy down, in points), then they lift.
    void swipe(double dx, double dy, int steps = 6);
    // One wheel step down (positive) or up.
    void wheel(int steps);
    // Types text with wtype (its own virtual keyboard), to whatever has the keyboard, or a key
    // with a modifier held ("ctrl", "v").
    bool type(const std::string& text);
    bool shortcut(const std::string& modifier, const std::string& key);

    // The tests' native window under everything, at the screen's size: what it received.
    struct Received {
        std::string kind;  // "enter", "motion", "press", "release", "leave"
        Point global;
    };
    bool showUnder();
    // Drags a file list (a text/uri-list) from the window under everything, after a press
    // on it; false when the compositor offers no data devices. How it ended, as its source
    // heard: "" (not yet), "cancelled", "dropped" or "finished" (the target took it).
    bool startDrag(const std::string& uriList);
    const std::string& dragEnd() const;
    // Where the compositor put the window's top left (global), when it is not the screen's
    // (Wayland tells a client nothing of its place): mutter keeps the bar's room free of it.
    void placeUnder(Point topLeft);
    const std::vector<Received>& received() const;
    void clearReceived();

    // The screen as grim captures it (nullptr when it cannot), with the pointer drawn or not,
    // and one pixel of it (RGB).
    cairo_surface_t* screenshot(bool withPointer = false);
    uint32_t pixel(Point global);
    // Dispatches what the compositor sent and waits until it handled what was sent to it.
    void roundtrip();

private:
    bool wtype(const std::vector<std::string>& keys);
    struct State;
    std::unique_ptr<State> s_;
};

}  // namespace pelko::testing
