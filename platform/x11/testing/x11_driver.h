// Test support: drives an X display as a user would (the pointer, the wheel and keys through
// XTest) and reads back what the server shows (pixels and screenshots). Every action waits
// until the server has handled it, and the events it caused have been dispatched.
#pragma once

#include <xcb/xcb.h>

#include <filesystem>
#include <functional>

#include "platform/geometry.h"
#include "platform/x11/x11_connection.h"

typedef struct _cairo_surface cairo_surface_t;

namespace pelko::platform {

class X11Driver {
public:
    explicit X11Driver(X11Connection& connection) : connection_(connection) {}

    void moveTo(Point global);  // global points
    void press(int button = 1);
    void release(int button = 1);
    void click(int button = 1);
    // Wheel steps: positive turns it away from the user (button 4), negative towards (5).
    void scroll(int steps);
    void key(xcb_keycode_t keycode, bool down);

    // A pixel of a window or the root as the server holds it, 0xAARRGGBB.
    uint32_t pixel(xcb_drawable_t drawable, int x, int y);
    // The screen as shown (composited when a compositor runs); an RGB24 surface the caller destroys.
    cairo_surface_t* screenshot();
    bool writeScreenshot(const std::filesystem::path& path);

    // Waits up to the timeout for a compositor to take the screen's selection.
    bool waitForCompositor(double timeoutSeconds);
    // Asks the condition again (it reads from the server) until it holds or the timeout passes.
    static bool waitUntil(const std::function<bool()>& done, double timeoutSeconds);

private:
    void fake(uint8_t type, uint8_t detail, int16_t x = 0, int16_t y = 0);
    X11Connection& connection_;
};

}  // namespace pelko::platform
