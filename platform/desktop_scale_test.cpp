/*
 * Checks the order in which hints are believed, the PELKO_SCALE override and the pointer's size.
 * The table runs through both hintedScale and desktopScale with one expected value, which holds
 * only while PELKO_SCALE forces nothing. The other tests pick inputs whose fallback result differs
 * from what the rejected value would give.
 */
#include "platform/desktop_scale.h"

#include <gtest/gtest.h>

#include "platform/testing/test_env.h"

namespace pelko::platform {
namespace {

// Gives 1024ths as XSETTINGS does: dpi(96) is 98304. Even the absurd dpi(96000), 98304000, fits in
// an int32_t.
constexpr int32_t dpi(double dotsPerInch) {
    return int32_t(dotsPerInch * 1024);
}

struct ScaleCase {
    const char* desktop;
    DesktopScaleHints hints;
    double scale;
};

// What each kind of desktop writes, and what a broken one does.
const ScaleCase cases[] = {
    {"nothing said", {}, 1},
    {"GNOME at 2", {.windowScalingFactor = 2, .unscaledDpi = dpi(96), .xftDpi = dpi(192)}, 2},
    {"GNOME at 2, large text", {.windowScalingFactor = 2, .unscaledDpi = dpi(120), .xftDpi = dpi(240)}, 2.5},
    {"GNOME at 1", {.windowScalingFactor = 1, .unscaledDpi = dpi(96), .xftDpi = dpi(96)}, 1},
    {"the factor alone", {.windowScalingFactor = 3}, 3},
    {"Plasma at 1.5", {.windowScalingFactor = 1, .unscaledDpi = dpi(144), .xftDpi = dpi(144)}, 1.5},
    {"Xfce at 1.25", {.xftDpi = dpi(120)}, 1.25},
    {"resources only", {.resourceDpi = 144}, 1.5},
    {"the daemon before the resources", {.xftDpi = dpi(192), .resourceDpi = 96}, 2},
    {"a factor of 0 is no factor", {.windowScalingFactor = 0, .xftDpi = dpi(144)}, 1.5},
    {"an absurd DPI is passed over", {.xftDpi = dpi(96000), .resourceDpi = 192}, 2},
    {"a negative DPI too", {.xftDpi = -5, .resourceDpi = -96}, 1},
    {"an absurd text scale keeps the factor", {.windowScalingFactor = 2, .unscaledDpi = 1}, 2},
    {"Wayland's whole scale", {.xftDpi = dpi(96), .outputScale = 2}, 2},
    {"Wayland's fractional scale first", {.outputScale = 2, .fractionalScale120 = 150}, 1.25},
};

// The text scale case with unscaledDpi = 1 gives 1 / 98304, far below the minimum, so text stays 1
// and the factor 2 stands alone.
TEST(DesktopScaleTest, TheHintsGiveTheScaleInTheirOrder) {
    testing::ScopedEnv none("PELKO_SCALE", nullptr);
    for (const auto& c : cases) {
        EXPECT_DOUBLE_EQ(hintedScale(c.hints), c.scale) << c.desktop;
        EXPECT_DOUBLE_EQ(desktopScale(c.hints), c.scale) << c.desktop;
    }
}

TEST(DesktopScaleTest, PelkoScaleOverridesTheDesktopWhenItIsAUsableNumber) {
    // A factor of 2 makes refusal visible: accepted texts give 1.5, 3 or 1, and refused ones fall
    // back to 2.
    const DesktopScaleHints gnome{.windowScalingFactor = 2};
    for (auto [text, scale] : std::initializer_list<std::pair<const char*, double>>{
             {"1.5", 1.5}, {" 3 ", 3}, {"1", 1}, {"", 2}, {"two", 2}, {"2x", 2}, {"0", 2}, {"100", 2}, {"nan", 2}}) {
        // desktopScale reads the environment on each call, so a new value per turn of the loop
        // takes effect.
        testing::ScopedEnv forced("PELKO_SCALE", text);
        EXPECT_DOUBLE_EQ(desktopScale(gnome), scale) << '"' << text << '"';
    }
}

TEST(DesktopScaleTest, ThePointersSizeFollowsTheScale) {
    EXPECT_EQ(cursorPixels(std::nullopt, 1, 1), 24);
    EXPECT_EQ(cursorPixels(std::nullopt, 1, 2), 48);
    EXPECT_EQ(cursorPixels(std::nullopt, 1, 1.5), 36);
    // GNOME names the size at its own scale already.
    EXPECT_EQ(cursorPixels(48, 2, 2), 48);
    // Forced to 2 on a desktop that is not scaled.
    EXPECT_EQ(cursorPixels(32, 1, 2), 64);
    // 100000 lies above the 512 limit, so the default applies: 24 points × 2 = 48, where clamping
    // would have given 512.
    EXPECT_EQ(cursorPixels(100000, 1, 2), 48) << "an absurd size is passed over";
}

}  // namespace
}  // namespace pelko::platform
