// The lock-screen cover's views at the self-test's four screen sizes: where the controls and the
// account button lie, what the sliders do, and pictures of the cover and the small player.
#include <cairo.h>
#include <gtest/gtest.h>
#include <unicode/locid.h>

#include "media/lock_art_view.h"
#include "media/lock_controls.h"
#include "platform/testing/test_env.h"
#include "platform/ui/offscreen_host.h"
#include "platform/ui/testing/picture_test.h"

namespace pelko {
namespace {

using namespace ui;
using ui::testing::matchesReference;

// A square cover: a warm gradient with a dark disc, so the backdrop and the fade show.
std::shared_ptr<const platform::Picture> coverPicture(int side) {
    Bitmap b(side, side);
    cairo_t* cr = cairo_create(b.surface());
    cairo_pattern_t* p = cairo_pattern_create_linear(0, 0, side, side);
    cairo_pattern_add_color_stop_rgb(p, 0, 0.98, 0.45, 0.2);
    cairo_pattern_add_color_stop_rgb(p, 1, 0.55, 0.1, 0.5);
    cairo_set_source(cr, p);
    cairo_paint(cr);
    cairo_pattern_destroy(p);
    cairo_set_source_rgb(cr, 0.08, 0.05, 0.12);
    cairo_arc(cr, side * 0.5, side * 0.55, side * 0.22, 0, 6.2832);
    cairo_fill(cr);
    cairo_destroy(cr);
    cairo_surface_mark_dirty(b.surface());
    return std::make_shared<const platform::Picture>(b.picture());
}

class LockArtViews : public ::testing::Test {
protected:
    LockArtViews() {
        UErrorCode status = U_ZERO_ERROR;
        locale_ = icu::Locale::getDefault();
        icu::Locale::setDefault(icu::Locale("en_GB"), status);
        np.showDemo({"Golden Hour", "Pelko Sessions", 214, 87, coverPicture(600)}, loop.now());
    }
    ~LockArtViews() override {
        UErrorCode status = U_ZERO_ERROR;
        icu::Locale::setDefault(locale_, status);
    }
    Bitmap draw(const View& v, Size size, double scale = 1) {
        EnvironmentValues env;
        env.colorScheme = ColorScheme::dark;
        env.onGlass = true;
        host = std::make_unique<OffscreenHost>(scale, env, &loop);
        return host->render(v, size);
    }

    pelko::testing::ScopedEnv tz{"TZ", "Europe/London"};
    platform::ManualRunLoop loop{Date{1'797'336'000}};  // noon in London
    NowPlaying np{loop};
    VolumeMonitor volume;
    LockSheet sheet;
    SharpArt sharp{loop};
    std::unique_ptr<OffscreenHost> host;
    icu::Locale locale_;
};

// How bright a pixel is, 0 to 255.
int light(const Bitmap& b, double x, double y) {
    uint32_t c = b.pixel(int(x), int(y));
    return int(((c >> 16 & 255) + (c >> 8 & 255) + (c & 255)) / 3);
}

class AtEachSize : public LockArtViews, public ::testing::WithParamInterface<Size> {};

TEST_P(AtEachSize, TheControlsAndTheAccountButtonLieWhereTheClickTestSparesThem) {
    const Size s = GetParam();
    Bitmap b = draw(LockArtView(np, volume, sheet, sharp), s);
    const Rect button = LockArtLayout::accountButton(s), controls = LockArtLayout::controls(s);
    // The button's symbol is white in its middle, the dark shade lies around it.
    EXPECT_GT(light(b, button.midX(), button.midY() - 4), 150);
    EXPECT_LT(light(b, button.minX() - 30, button.midY()), 60);
    // The title starts at the controls' leading edge, just below their top.
    int brightest = 0;
    for (double x = controls.minX(); x < controls.minX() + 40; ++x)
        brightest = std::max(brightest, light(b, x, controls.minY() + controls.height() * 0.05));
    EXPECT_GT(brightest, 200);
    // Pressing the button puts the cover aside.
    int asides = 0;
    sheet.putAside = [&] { ++asides; };
    host->pointerDown({button.midX(), button.midY()});
    host->pointerUp({button.midX(), button.midY()});
    EXPECT_EQ(asides, 1);
}

INSTANTIATE_TEST_SUITE_P(SelfTestSizes, AtEachSize,
                         ::testing::Values(Size{1147, 745}, Size{1280, 800}, Size{1470, 956}, Size{2056, 1329}));

TEST_F(LockArtViews, TheCoverAndTheSmallPlayer) {
    EXPECT_TRUE(
        matchesReference(draw(LockArtView(np, volume, sheet, sharp), {1280, 800}), "media/testdata/lock_cover.png"));
    // Put aside: the whole cover lies a screen lower.
    sheet.isDown = true;
    Bitmap down = draw(LockArtView(np, volume, sheet, sharp), {1280, 800});
    EXPECT_EQ(light(down, 640, 400), 0);
    EXPECT_TRUE(matchesReference(draw(LockPlayer(np, sheet), {380, 132}, 2), "media/testdata/lock_player.png"));
    // The player's cover brings the cover back.
    int back = 0;
    sheet.bringBack = [&] { ++back; };
    EXPECT_TRUE(ui::testing::pressLabelled(*host, "Show the cover"));
    EXPECT_EQ(back, 1);
}

TEST_F(LockArtViews, AnIconStandsSmallOverItsDarkenedBackdrop) {
    np.hasCover = false;
    Bitmap b = draw(LockArtView(np, volume, sheet, sharp), {1280, 800});
    // The icon at 26 % of the height, raised by 12 %: its dark disc lies above the middle.
    EXPECT_LT(light(b, 640, 400 - 0.12 * 800 + 0.05 * 800 * 0.5), 40);
    EXPECT_GT(light(b, 640, 400 - 0.12 * 800 - 0.1 * 800), 60);
    // No artwork at all: black with the shade, and the controls still there.
    np.artwork = nullptr;
    Bitmap none = draw(LockArtView(np, volume, sheet, sharp), {1280, 800});
    EXPECT_EQ(light(none, 300, 300), 0);
}

TEST_F(LockArtViews, TheProgressSliderMovesAtOnceAndSeeksOnRelease) {
    const double h = 270;
    np.isDemo = false;  // the seek reaches the model
    np.duration = 200;
    np.storedPosition = 0;
    np.isPlaying = false;
    draw(LockControls(np, volume, h, sheet), {560, h});
    // The progress slider's track: the full-width capsule of its thickness.
    double y = -1;
    for (const Rect& r : ui::testing::drawnFrames(LockControls(np, volume, h, sheet), {560, h}))
        if (r.width() == 560 && r.height() == 8) y = r.midY();
    ASSERT_GT(y, 0);
    // Press at its half and drag to three quarters.
    host->pointerDown({280, y});
    host->pointerMoved({420, y});
    EXPECT_EQ(sheet.progressDrag.get(), 0.75);
    EXPECT_EQ(np.storedPosition, 0);  // nothing is sent while dragging
    host->pointerUp({420, y});
    EXPECT_EQ(sheet.progressDrag.get(), std::nullopt);
    EXPECT_DOUBLE_EQ(np.storedPosition, 150);
}

TEST_F(LockArtViews, TextSizesFollowTheBlocksHeight) {
    // A 900-point-high screen: a block of 270, the title at 21.6 points (about 26 high as a line).
    auto frames = ui::testing::drawnFrames(LockControls(np, volume, 270, sheet), {540, 270});
    ASSERT_FALSE(frames.empty());
    EXPECT_NEAR(frames.front().height(), 21.6 * 1.21, 2.5);
}

}  // namespace
}  // namespace pelko
