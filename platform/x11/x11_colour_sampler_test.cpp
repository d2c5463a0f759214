// The colour sampler on a private Xvfb: another program's window shows a colour, a click over
// it gives that colour, Escape and the secondary button cancel; the pointer is free again after
// each, and a grab held elsewhere cancels at once.
#include "platform/x11/x11_colour_sampler.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/x11/testing/x11_driver.h"
#include "platform/x11/virtual_display.h"
#include "platform/x11/x11_panel_window.h"

namespace pelko::platform {
namespace {

// Runs the sampler against a private X server with two clients: one carries the sampler, the
// windows and the input driver, the other plays a foreign program that shows the orange window and
// competes for the pointer grab. start() begins a sampling and leaves its outcome in calls and
// picked, which the tests read after settle() has let requests and events travel both ways.
// pointerIsFree() asks from the second client, so it sees grabs held by the first. The last test
// needs no server and checks the pixel arithmetic alone.
class X11ColourSamplerTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!VirtualDisplay::available()) GTEST_SKIP() << "Xvfb is not installed; the X tests are skipped";
        std::string error;
        display = VirtualDisplay::start({400, 300, false}, &error);
        ASSERT_TRUE(display) << error;
        connection = X11Connection::open(loop, display->name().c_str());
        other = X11Connection::open(loop, display->name().c_str());
        ASSERT_TRUE(connection && other);
        driver = std::make_unique<X11Driver>(*connection);
        windows = std::make_unique<X11WindowSystem>(*connection);
        sampler = std::make_unique<X11ColourSampler>(*connection, windows->keyboard(), loop);

        // Another program's window, orange, at 100, 100 (pixels from the top left).
        auto* c = other->raw();
        window = xcb_generate_id(c);
        // The values follow the order of their mask bits: the back pixel, then override-redirect,
        // which keeps a window manager from placing the window elsewhere.
        const uint32_t values[] = {0xff8000, 1};
        xcb_create_window(c, XCB_COPY_FROM_PARENT, window, other->root(), 100, 100, 100, 80, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT,
                          XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT, values);
        xcb_map_window(c, window);
        // Requests of two clients have no order between them, so the window must be up before the
        // sampler's connection reads the screen.
        other->sync();
    }
    void TearDown() override {
        // The sampler and the windows use the connection and go before it; the connections and the
        // server follow as members, last declared first.
        sampler.reset();
        windows.reset();
        driver.reset();
    }
    void settle() {
        // Several rounds, since a handled event may send requests whose effects come back only in
        // a later one.
        for (int i = 0; i < 4; ++i) {
            connection->sync();
            other->sync();
            loop.runUntilIdle();
        }
    }
    // Global points have y up from the primary screen's bottom.
    void moveToPixel(int x, int y) {
        // With scale 1 and a bottom edge of 300, pixel (150, 140) becomes the point (150, 160).
        const auto& g = connection->geometry();
        driver->moveTo({x / g.scale, (g.primaryBottom - y) / g.scale});
    }
    bool pointerIsFree() {
        // The server refuses a grab while another client holds one. The ungrab below gives back
        // what this probe took and does nothing if it got none; the sync completes it before the
        // next grab is tried.
        auto* reply =
            xcb_grab_pointer_reply(other->raw(),
                                   xcb_grab_pointer(other->raw(), 0, other->root(), 0, XCB_GRAB_MODE_ASYNC,
                                                    XCB_GRAB_MODE_ASYNC, XCB_NONE, XCB_NONE, XCB_CURRENT_TIME),
                                   nullptr);
        const bool free = reply && reply->status == XCB_GRAB_STATUS_SUCCESS;
        std::free(reply);
        xcb_ungrab_pointer(other->raw(), XCB_CURRENT_TIME);
        other->sync();
        return free;
    }
    void start() {
        calls = 0;
        picked.reset();
        // The count tells a cancel (one call, no colour) from no answer at all.
        sampler->sample([this](std::optional<Color> c) {
            ++calls;
            picked = c;
        });
        settle();
    }

    ManualRunLoop loop;
    std::unique_ptr<VirtualDisplay> display;
    std::unique_ptr<X11Connection> connection, other;
    std::unique_ptr<X11Driver> driver;
    std::unique_ptr<X11WindowSystem> windows;
    std::unique_ptr<X11ColourSampler> sampler;
    xcb_window_t window = 0;
    int calls = 0;
    std::optional<Color> picked;
};

TEST_F(X11ColourSamplerTest, AClickGivesThePixelUnderThePointerAndLetsGoOfIt) {
    start();
    EXPECT_TRUE(sampler->isSampling());
    EXPECT_FALSE(pointerIsFree());
    // Within the orange window, which covers 100 to 199 across and 100 to 179 down.
    moveToPixel(150, 140);
    driver->click();
    settle();
    ASSERT_EQ(calls, 1);
    ASSERT_TRUE(picked);
    EXPECT_NEAR(picked->red, 1, 1e-9);
    EXPECT_NEAR(picked->green, 128 / 255.0, 1e-9);
    EXPECT_NEAR(picked->blue, 0, 1e-9);
    EXPECT_TRUE(pointerIsFree());

    // Outside the window: the root's black.
    start();
    moveToPixel(20, 20);
    driver->click();
    settle();
    ASSERT_TRUE(picked);
    EXPECT_EQ(picked->red + picked->green + picked->blue, 0);
}

TEST_F(X11ColourSamplerTest, EscapeOrAnotherButtonCancelsAndAHeldGrabCancelsAtOnce) {
    start();
    // Which key is Escape depends on the server's keyboard map, so its code is looked up by
    // keysym.
    auto code = windows->keyboard().keycodeFor(0xff1b);
    driver->key(code, true);
    driver->key(code, false);
    settle();
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(picked);
    EXPECT_TRUE(pointerIsFree());

    start();
    moveToPixel(150, 140);
    // The pointer is over the orange window, so a colour would come back if the buttons were not
    // told apart.
    driver->click(3);
    settle();
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(picked);
    EXPECT_TRUE(pointerIsFree());

    // Someone else holds the pointer: nothing to sample with.
    auto* grab = xcb_grab_pointer_reply(other->raw(),
                                        xcb_grab_pointer(other->raw(), 0, other->root(), 0, XCB_GRAB_MODE_ASYNC,
                                                         XCB_GRAB_MODE_ASYNC, XCB_NONE, XCB_NONE, XCB_CURRENT_TIME),
                                        nullptr);
    // The status is not looked at, but waiting for the reply means the server has dealt with this
    // grab before the sampler asks for its own.
    std::free(grab);
    other->sync();
    start();
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(picked);
    EXPECT_FALSE(sampler->isSampling());
    xcb_ungrab_pointer(other->raw(), XCB_CURRENT_TIME);
    other->sync();

    // Going away while it shows lets go of the pointer.
    start();
    sampler.reset();
    // The round trip has the server handle the release before the other client probes.
    connection->sync();
    EXPECT_TRUE(pointerIsFree());
}

TEST(X11ColourSamplerPixelTest, ChannelsFollowTheVisualsMasks) {
    xcb_visualtype_t rgb{};
    rgb.red_mask = 0xff0000, rgb.green_mask = 0x00ff00, rgb.blue_mask = 0x0000ff;
    auto c = X11ColourSampler::colourOf(0x12ff8000, rgb);  // the top byte is not a channel
    EXPECT_DOUBLE_EQ(c.red, 1);
    EXPECT_DOUBLE_EQ(c.green, 128 / 255.0);
    EXPECT_DOUBLE_EQ(c.blue, 0);
    xcb_visualtype_t r5g6b5{};
    r5g6b5.red_mask = 0xf800, r5g6b5.green_mask = 0x07e0, r5g6b5.blue_mask = 0x001f;
    // A five-bit channel must reach 1 at 31, not at 255: 0xf81f holds 31 of 31 red, 0 of 63 green
    // and 31 of 31 blue.
    auto d = X11ColourSampler::colourOf(0xf81f, r5g6b5);
    EXPECT_DOUBLE_EQ(d.red, 1);
    EXPECT_DOUBLE_EQ(d.green, 0);
    EXPECT_DOUBLE_EQ(d.blue, 1);
}

}  // namespace
}  // namespace pelko::platform
