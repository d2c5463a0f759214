/*
 * Runs the gamma code against a virtual X server: it reads the ramp, writes a straight one and
 * then a changed one, reads each back, and ends with requests that must fail.
 */
#include "platform/linux/xrandr_gamma.h"

#include <gtest/gtest.h>

#include "platform/x11/virtual_display.h"
#include "platform/x11/x11_connection.h"

namespace pelko::platform {
namespace {

// Xvfb's one controller, which starts with an all-zero ramp: the test sets a straight one first.
TEST(XRandrGammaTest, ReadsAndWritesTheControllersRamp) {
    if (!VirtualDisplay::available()) GTEST_SKIP() << "Xvfb is not installed; the X tests are skipped";
    // Locals are destroyed in reverse order, so the connection goes before the display and the
    // loop it was opened on.
    ManualRunLoop loop;
    std::string error;
    auto display = VirtualDisplay::start({1280, 800, false}, &error);
    ASSERT_TRUE(display) << error;
    auto connection = X11Connection::open(loop, display->name().c_str());
    ASSERT_TRUE(connection);
    XRandrGamma gamma(*connection);
    auto crtcs = gamma.active();
    ASSERT_EQ(crtcs.size(), 1u);
    auto first = gamma.read(crtcs[0]);
    ASSERT_TRUE(first);
    ASSERT_GE(first->size(), 2u);

    GammaTable straight = identityTable(first->size());
    ASSERT_TRUE(gamma.write(crtcs[0], straight));
    auto back = gamma.read(crtcs[0]);
    ASSERT_TRUE(back);
    for (size_t i = 0; i < straight.size(); ++i) ASSERT_NEAR(back->blue[i], straight.blue[i], 1.0 / 65535) << i;

    GammaTable warm = straight;
    for (auto& v : warm.blue) v *= 0.5f;
    warm.green.back() = 2.f;  // out of range is held at full
    ASSERT_TRUE(gamma.write(crtcs[0], warm));
    back = gamma.read(crtcs[0]);
    // 0.5 is stored as 32768 and comes back as about 0.500008, hence a tolerance of one 16-bit
    // step.
    EXPECT_NEAR(back->blue.back(), 0.5, 1.0 / 65535);
    EXPECT_FLOAT_EQ(back->green.back(), 1.f);

    // write() compares the table's length with the controller's own ramp size before it sets
    // anything.
    EXPECT_FALSE(gamma.write(crtcs[0], identityTable(first->size() + 1)));  // another length
    EXPECT_FALSE(gamma.write(crtcs[0] + 1000, straight));                   // no such controller
    EXPECT_FALSE(gamma.read(crtcs[0] + 1000));
}

}  // namespace
}  // namespace pelko::platform
