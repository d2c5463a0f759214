#include "platform/linux/xrandr_screens.h"

#include <gtest/gtest.h>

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
        xcb_warp_pointer(connection->raw(), XCB_NONE, connection->root(), 0, 0, 0, 0, x, y);
        connection->sync();
    }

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
    EXPECT_EQ(screens->pointer(), (Point{100, 800}));
    warp(100, 799);
    EXPECT_EQ(screens->pointer(), (Point{100, 1}));
}

}  // namespace
}  // namespace pelko::platform
