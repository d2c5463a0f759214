/*
 * Lets the user pick a colour from anywhere on an X11 screen with a crosshair cursor. A sample
 * grabs the pointer and tries for the keyboard, then returns; the connection's event subscription
 * later delivers the click or key that ends it. A stored callback doubles as the mark that a
 * sample is in progress, so events are ignored without one. Results go out through the run loop,
 * not from inside the call or event that produced them.
 */
#include "platform/x11/x11_colour_sampler.h"

#include <bit>
#include <cstdlib>
#include <cstring>

#include "platform/keys.h"
#include "platform/system_log.h"
#include "platform/x11/x11_cursors.h"

namespace pelko::platform {

namespace {

// Finds the visual whose channel masks describe root window pixels, or null if no depth lists it.
// The result points into the connection's own setup data, so it must not be freed.
const xcb_visualtype_t* rootVisual(xcb_screen_t* screen) {
    for (auto depths = xcb_screen_allowed_depths_iterator(screen); depths.rem; xcb_depth_next(&depths))
        for (auto v = xcb_depth_visuals_iterator(depths.data); v.rem; xcb_visualtype_next(&v))
            if (v.data->visual_id == screen->root_visual) return v.data;
    return nullptr;
}

// Scales one channel to 0..1 by its mask: pixel 0x336699 with mask 0x00ff00 shifts by 8, giving
// 0x66 / 0xff = 102 / 255 = 0.4. An empty mask returns early, since its shift would be the full 32
// bits.
double channel(uint32_t pixel, uint32_t mask) {
    if (!mask) return 0;
    const int shift = std::countr_zero(mask);
    const uint32_t max = mask >> shift;
    return double((pixel & mask) >> shift) / double(max);
}

}  // namespace

X11ColourSampler::X11ColourSampler(X11Connection& connection, X11Keyboard& keyboard, RunLoop& loop)
    : connection_(connection), keyboard_(keyboard), loop_(loop) {
    events_ = connection.events.subscribe([this](xcb_generic_event_t* e) { handle(e); });
}

// A sample still in progress is dropped without calling its callback, but its grabs must be
// released or input would stay captured.
X11ColourSampler::~X11ColourSampler() {
    events_.cancel();
    if (done_) {
        xcb_ungrab_pointer(connection_.raw(), XCB_CURRENT_TIME);
        xcb_ungrab_keyboard(connection_.raw(), XCB_CURRENT_TIME);
        connection_.flush();
    }
}

Color X11ColourSampler::colourOf(uint32_t pixel, const xcb_visualtype_t& visual) {
    return Color::sRGB(channel(pixel, visual.red_mask), channel(pixel, visual.green_mask),
                       channel(pixel, visual.blue_mask), 1);
}

void X11ColourSampler::sample(std::function<void(std::optional<Color>)> done) {
    // A second sample ends the first, whose caller gets none.
    if (done_) finish(std::nullopt);
    auto* c = connection_.raw();
    const xcb_window_t root = connection_.root();
    const uint16_t mask = XCB_EVENT_MASK_BUTTON_PRESS | XCB_EVENT_MASK_BUTTON_RELEASE;
    auto pointer =
        xcb_grab_pointer_reply(c,
                               xcb_grab_pointer(c, 0, root, mask, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC, XCB_NONE,
                                                connection_.cursors().cursor(Cursor::crosshair), XCB_CURRENT_TIME),
                               nullptr);
    const bool grabbed = pointer && pointer->status == XCB_GRAB_STATUS_SUCCESS;
    free(pointer);
    if (!grabbed) {
        platformNotice("colour sampler: the pointer is held by another program");
        std::weak_ptr<int> life = life_;
        loop_.post([life, done = std::move(done)] {
            if (!life.expired() && done) done(std::nullopt);
        });
        return;
    }
    // Without the keyboard Escape cannot cancel, but a click still picks and another button cancels.
    auto keys = xcb_grab_keyboard_reply(
        c, xcb_grab_keyboard(c, 0, root, XCB_CURRENT_TIME, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC), nullptr);
    free(keys);
    connection_.flush();
    done_ = std::move(done);
}

std::optional<Color> X11ColourSampler::pixelAt(int16_t x, int16_t y) {
    auto* c = connection_.raw();
    const xcb_visualtype_t* visual = rootVisual(connection_.screen());
    if (!visual) return std::nullopt;
    auto reply = xcb_get_image_reply(
        c, xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, connection_.root(), x, y, 1, 1, ~0u), nullptr);
    if (!reply) return std::nullopt;
    std::optional<Color> colour;
    const int length = xcb_get_image_data_length(reply);
    const uint8_t* data = xcb_get_image_data(reply);
    // Screens of lower depth, such as 16 bits, give no colour.
    if (length >= 4 && reply->depth >= 24) {
        uint32_t pixel = 0;
        std::memcpy(&pixel, data, 4);  // the server sends the client's byte order
        colour = colourOf(pixel, *visual);
    }
    free(reply);
    return colour;
}

void X11ColourSampler::finish(std::optional<Color> picked) {
    // Emptied before anything else, so further events are ignored and a new sample can start.
    auto done = std::exchange(done_, nullptr);
    xcb_ungrab_pointer(connection_.raw(), XCB_CURRENT_TIME);
    xcb_ungrab_keyboard(connection_.raw(), XCB_CURRENT_TIME);
    connection_.flush();
    if (!done) return;
    // If the sampler is destroyed before the posted task runs, the callback is skipped.
    std::weak_ptr<int> life = life_;
    loop_.post([life, done = std::move(done), picked] {
        if (!life.expired()) done(picked);
    });
}

void X11ColourSampler::handle(xcb_generic_event_t* e) {
    if (!done_) return;
    const uint8_t type = e->response_type & ~0x80;
    if (type == XCB_BUTTON_PRESS) {
        auto* b = reinterpret_cast<xcb_button_press_event_t*>(e);
        // The pixel is read before finish releases the grabs.
        if (b->detail == 1)
            finish(pixelAt(b->root_x, b->root_y));
        else
            finish(std::nullopt);
    } else if (type == XCB_KEY_PRESS) {
        auto* k = reinterpret_cast<xcb_key_press_event_t*>(e);
        // Other keys are swallowed by the grab and sampling goes on.
        if (keyboard_.translate(true, k->detail, k->state).keysym == Keysym::escape) finish(std::nullopt);
    }
}

}  // namespace pelko::platform
