/*
 * Checks the screen list, the pointer and the work area against a virtual X server of 1280 by 800
 * pixels. The fixture starts a fresh server for each test and opens the connection that the
 * screens object listens on. The scale test adds a second connection that plays the window manager
 * by setting root properties.
 */
#include "platform/linux/xrandr_screens.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/x11/virtual_display.h"

namespace pelko::platform {
namespace {

class XRandrScreensTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!VirtualDisplay::available()) GTEST_SKIP() << "Xvfb is not installed; the X tests are skipped";
        std::string error;
        display = VirtualDisplay::start({1280, 800, false}, &error);
        ASSERT_TRUE(display) << error;
        connection = X11Connection::open(loop, display->name().c_str());
        ASSERT_TRUE(connection);
        screens = std::make_unique<XRandrScreens>(*connection);
    }

    void warp(int16_t x, int16_t y) {
        // With no source window and the root as destination, x and y are absolute root pixels.
        xcb_warp_pointer(connection->raw(), XCB_NONE, connection->root(), 0, 0, 0, 0, x, y);
        connection->sync();
    }

    // Members are destroyed from the last one up, so screens goes before the connection it refers
    // to, and the connection before its server.
    ManualRunLoop loop;
    std::unique_ptr<VirtualDisplay> display;
    std::unique_ptr<X11Connection> connection;
    std::unique_ptr<XRandrScreens> screens;
};

TEST_F(XRandrScreensTest, TheVirtualScreenIsOneScreenAtTheOriginWithoutAHousing) {
    auto list = screens->screens();
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].frame, Rect(0, 0, 1280, 800));
    EXPECT_FALSE(list[0].auxiliaryTopLeftArea.has_value());
    EXPECT_FALSE(list[0].auxiliaryTopRightArea.has_value());
    EXPECT_FALSE(list[0].builtIn);
    EXPECT_EQ(connection->geometry().primaryBottom, 800);
}

TEST_F(XRandrScreensTest, ThePointerIsInGlobalCoordinatesWithYUpwards) {
    warp(100, 0);
    // y is 800 - 0 = 800 at the top row and 800 - 799 = 1 at the bottom one.
    EXPECT_EQ(screens->pointer(), (Point{100, 800}));
    warp(100, 799);
    EXPECT_EQ(screens->pointer(), (Point{100, 1}));
}

// At two pixels a point the screen is half as many points, the pointer too; the window manager's
// work area (a 64-pixel top bar here) leaves the visible frame 32 points short of the top, and
// each change (the scale, the work area) is announced.
TEST_F(XRandrScreensTest, FramesAndTheWorkAreaAreInPointsAtTheScale) {
    int changes = 0;
    auto counted = screens->screensChanged.subscribe([&] { ++changes; });
    // Copying the geometry keeps primaryBottom, so the scale alone differs.
    X11Geometry doubled = connection->geometry();
    doubled.scale = 2;
    connection->setGeometry(doubled);
    EXPECT_EQ(changes, 1);
    auto list = screens->screens();
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].frame, Rect(0, 0, 640, 400));
    EXPECT_EQ(list[0].visibleFrame, list[0].frame);
    EXPECT_EQ(list[0].backingScale, 2);
    warp(100, 0);
    // 100 / 2 = 50 across and (800 - 0) / 2 = 400 up.
    EXPECT_EQ(screens->pointer(), (Point{50, 400}));

    // A window manager's work area for two desktops, the second current.
    auto wm = X11Connection::open(loop, display->name().c_str());
    ASSERT_TRUE(wm);
    auto set = [&](const char* name, std::vector<uint32_t> values) {
        xcb_change_property(wm->raw(), XCB_PROP_MODE_REPLACE, wm->root(), wm->atom(name), XCB_ATOM_CARDINAL, 32,
                            uint32_t(values.size()), values.data());
        // The writer syncs first, so that the property is set before the observing connection
        // syncs.
        wm->sync();
        connection->sync();
    };
    set("_NET_CURRENT_DESKTOP", {1});
    set("_NET_WORKAREA", {0, 0, 1280, 800, 0, 64, 1280, 736});
    // One more, not two: the desktop number alone left the work area missing as before, and the
    // second write supplied one.
    EXPECT_EQ(changes, 2);
    list = screens->screens();
    // 736 / 2 = 368; the bar is at the top, so the frame still starts at y 0.
    EXPECT_EQ(list[0].visibleFrame, Rect(0, 0, 640, 368));
    set("_NET_WORKAREA", {0, 0, 1280, 800, 0, 64, 1280, 736});
    EXPECT_EQ(changes, 2) << "the same work area again is no change";
    set("_NET_CURRENT_DESKTOP", {0});
    // Desktop 0 has the full-size area, which differs from desktop 1's.
    EXPECT_EQ(changes, 3);
    EXPECT_EQ(screens->screens()[0].visibleFrame, Rect(0, 0, 640, 400));
}

}  // namespace
}  // namespace pelko::platform
