/*
 * Feeds input to an X server through XTest and reads back what it shows. Moves, buttons, wheel
 * steps and keys all pass through fake, which ends in a round trip, so the next call meets a
 * server that has handled the input. The image readers wait for a reply, which can pull events off
 * the socket into XCB's queue; they schedule a dispatch so that those do not lie there until more
 * data arrives. Two bounded waits serve conditions that other processes bring about.
 */
#include "platform/x11/testing/x11_driver.h"

#include <cairo.h>
#include <poll.h>
#include <xcb/xfixes.h>
#include <xcb/xtest.h>

#include <cstdlib>
#include <cstring>

namespace pelko::platform {

void X11Driver::fake(uint8_t type, uint8_t detail, int16_t x, int16_t y) {
    xcb_window_t root = type == XCB_MOTION_NOTIFY ? connection_.root() : XCB_NONE;
    xcb_test_fake_input(connection_.raw(), type, detail, XCB_CURRENT_TIME, root, x, y, 0);
    // The server handles queued input before the next request: the round trip sees its effects.
    connection_.sync();
}

void X11Driver::moveTo(Point global) {
    const auto& g = connection_.geometry();
    // Global y grows upward and X's downward, hence the subtraction; primaryBottom is already in
    // pixels. With scale 2 and primaryBottom 1964, the point (100, 200) becomes pixel (200, 1564).
    fake(XCB_MOTION_NOTIFY, 0, int16_t(global.x * g.scale), int16_t(g.primaryBottom - global.y * g.scale));
}

void X11Driver::press(int button) { fake(XCB_BUTTON_PRESS, uint8_t(button)); }
void X11Driver::release(int button) { fake(XCB_BUTTON_RELEASE, uint8_t(button)); }

void X11Driver::click(int button) {
    press(button);
    release(button);
}

void X11Driver::scroll(int steps) {
    // A wheel step is a full press and release: -3 clicks button 5 three times, and 0 does
    // nothing.
    for (int i = 0; i < std::abs(steps); ++i) click(steps > 0 ? 4 : 5);
}

void X11Driver::key(xcb_keycode_t keycode, bool down) { fake(down ? XCB_KEY_PRESS : XCB_KEY_RELEASE, keycode); }

uint32_t X11Driver::pixel(xcb_drawable_t drawable, int x, int y) {
    auto* c = connection_.raw();
    auto* r = xcb_get_image_reply(
        c, xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, drawable, int16_t(x), int16_t(y), 1, 1, ~0u), nullptr);
    connection_.scheduleDispatch();
    if (!r) return 0xDEADBEEF;
    uint32_t value;
    std::memcpy(&value, xcb_get_image_data(r), 4);
    free(r);
    return value;
}

cairo_surface_t* X11Driver::screenshot() {
    auto* c = connection_.raw();
    auto* screen = connection_.screen();
    int w = screen->width_in_pixels, h = screen->height_in_pixels;
    auto* image = cairo_image_surface_create(CAIRO_FORMAT_RGB24, w, h);
    auto* r = xcb_get_image_reply(
        c, xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, connection_.root(), 0, 0, uint16_t(w), uint16_t(h), ~0u),
        nullptr);
    connection_.scheduleDispatch();
    if (!r) return image;
    // A 24-bit screen comes back as 32-bit pixels, as Cairo's RGB24 holds them.
    cairo_surface_flush(image);
    uint8_t* out = cairo_image_surface_get_data(image);
    int stride = cairo_image_surface_get_stride(image);
    const uint8_t* in = xcb_get_image_data(r);
    size_t rowBytes = size_t(w) * 4;
    // Rows are copied one at a time because Cairo's stride may exceed width times 4. A reply
    // shorter than the whole picture is not copied, and the surface stays black.
    if (size_t(xcb_get_image_data_length(r)) >= rowBytes * size_t(h))
        for (int y = 0; y < h; ++y) std::memcpy(out + size_t(y) * size_t(stride), in + size_t(y) * rowBytes, rowBytes);
    cairo_surface_mark_dirty(image);
    free(r);
    return image;
}

bool X11Driver::writeScreenshot(const std::filesystem::path& path) {
    auto* image = screenshot();
    bool ok = cairo_surface_write_to_png(image, path.c_str()) == CAIRO_STATUS_SUCCESS;
    cairo_surface_destroy(image);
    return ok;
}

bool X11Driver::waitForCompositor(double timeoutSeconds) {
    auto* c = connection_.raw();
    xcb_atom_t cm = connection_.atom("_NET_WM_CM_S0");
    auto owned = [&] {
        auto* r = xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, cm), nullptr);
        bool has = r && r->owner != XCB_NONE;
        free(r);
        return has;
    };
    // The new owner is announced, so each wait ends as soon as it takes the selection.
    xcb_xfixes_select_selection_input(c, connection_.root(), cm, XCB_XFIXES_SELECTION_EVENT_MASK_SET_SELECTION_OWNER);
    // Each wait lasts at most 100 ms, so a timeout of 2.5 allows 25 of them. Other events end a
    // wait early too, so the loop can finish before the time is up.
    for (int waits = 0; !owned() && waits < int(timeoutSeconds * 10); ++waits) {
        pollfd fd{xcb_get_file_descriptor(c), POLLIN, 0};
        poll(&fd, 1, 100);
        connection_.sync();
    }
    return owned();
}

bool X11Driver::waitUntil(const std::function<bool()>& done, double timeoutSeconds) {
    timespec start;
    clock_gettime(CLOCK_MONOTONIC, &start);
    for (;;) {
        // Asked before the clock is read, so a condition that already holds succeeds even with a
        // timeout of 0.
        if (done()) return true;
        timespec now;
        clock_gettime(CLOCK_MONOTONIC, &now);
        // The nanosecond difference may be negative and still adds up: from 10.9 s to 12.1 s is 2
        // - 0.8 = 1.2.
        if (double(now.tv_sec - start.tv_sec) + double(now.tv_nsec - start.tv_nsec) / 1e9 > timeoutSeconds)
            return false;
    }
}

}  // namespace pelko::platform
