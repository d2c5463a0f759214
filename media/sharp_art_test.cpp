/*
 * Checks the enlargement on drawn stripes, the whole path from prepare() to a published result on
 * a model, and the blurred backdrop strip. Stripes give pictures whose means, edges and positions
 * can be worked out by hand, and pointer equality shows which artwork a result belongs to. The
 * prepare tests set a cover with show(), call prepare(), then let the fixture's finish() drive the
 * loop and the worker until the result and its log line can be read.
 */
#include "media/sharp_art.h"

#include <cairo.h>
#include <gtest/gtest.h>

#include "media/art_backdrop.h"
#include "media/testing/now_playing_fixture.h"

using namespace pelko;
using namespace pelko::testing;
using Image = SharpArt::Image;

namespace {

// Equal vertical stripes of the colours (0xAARRGGBB, not premultiplied), left to right.
platform::Picture stripes(int width, int height, std::vector<uint32_t> colours) {
    platform::Picture p{width, height, std::vector<uint32_t>(size_t(width) * height)};
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // Whole-number division picks the stripe: with four colours over 600 pixels, x = 149
            // gives 596 / 600 = 0 and x = 150 gives 1.
            uint32_t c = colours[size_t(x) * colours.size() / size_t(width)];
            uint32_t a = c >> 24;
            // Adding 127 rounds to the nearest level: 255 at alpha 128 gives 32767 / 255 = 128.
            auto pre = [a](uint32_t v) { return (v * a + 127) / 255; };
            p.pixels[size_t(y) * width + x] =
                a << 24 | pre(c >> 16 & 255) << 16 | pre(c >> 8 & 255) << 8 | pre(c & 255);
        }
    return p;
}
// Each call makes a new object, so two covers with equal pixels still count as different artwork,
// since SharpArt compares pointers.
Image shared(platform::Picture p) {
    return std::make_shared<const platform::Picture>(std::move(p));
}

struct Mean {
    double a = 0, r = 0, g = 0, b = 0;
};
Mean mean(const platform::Picture& p) {
    Mean m;
    for (uint32_t c : p.pixels) m.a += c >> 24, m.r += c >> 16 & 255, m.g += c >> 8 & 255, m.b += c & 255;
    // Dividing by 255 as well puts the means between 0 and 1. The picture must have pixels, or
    // this divides zero by zero.
    const double n = double(p.pixels.size()) * 255;
    return {m.a / n, m.r / n, m.g / n, m.b / n};
}

// The steepest step between neighbours along the middle row, in the red channel.
int steepest(const platform::Picture& p) {
    int best = 0;
    const uint32_t* row = p.pixels.data() + size_t(p.height / 2) * p.width;
    for (int x = 1; x < p.width; ++x)
        best = std::max(best, std::abs(int(row[x] >> 16 & 255) - int(row[x - 1] >> 16 & 255)));
    return best;
}

platform::Picture cairoBilinear(const platform::Picture& p, int width, int height) {
    ui::Bitmap source = ui::Bitmap::fromPicture(p), out(width, height);
    cairo_t* cr = cairo_create(out.surface());
    // The scale comes before the source is set, because cairo fixes the pattern to the user space
    // in force at that moment.
    cairo_scale(cr, double(width) / p.width, double(height) / p.height);
    cairo_set_source_surface(cr, source.surface(), 0, 0);
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_BILINEAR);
    cairo_pattern_set_extend(cairo_get_source(cr), CAIRO_EXTEND_PAD);
    cairo_paint(cr);
    cairo_destroy(cr);
    cairo_surface_mark_dirty(out.surface());
    return out.picture();
}

const std::vector<uint32_t> festive = {0xffff2d55, 0xffffffff, 0xff007aff, 0xffffcc00};

struct EnlargeCase {
    int width, height;
    int outWidth, outHeight;  // 0: nothing comes back
};
class Enlarge : public ::testing::TestWithParam<EnlargeCase> {};

TEST_P(Enlarge, CropsEvenScalesTowardsTheTargetAndKeepsTheColours) {
    const auto c = GetParam();
    platform::Picture source = stripes(c.width, c.height, festive);
    auto big = SharpArt::enlarge(source);
    if (c.outWidth == 0) {
        EXPECT_FALSE(big);
        return;
    }
    ASSERT_TRUE(big);
    EXPECT_EQ(big->width, c.outWidth);
    EXPECT_EQ(big->height, c.outHeight);
    Mean a = mean(source), b = mean(*big);
    EXPECT_NEAR(a.r, b.r, 0.02);
    EXPECT_NEAR(a.g, b.g, 0.02);
    EXPECT_NEAR(a.b, b.b, 0.02);
    EXPECT_TRUE(SharpArt::looksSame(*big, source));
}

// 601 and 301 lose a row and a column first, so they give 3 × 600 and 3 × 300. 63 falls to 62,
// below the 64 minimum; 1800 gives a factor of 1, so there is nothing to enlarge.
INSTANTIATE_TEST_SUITE_P(Sizes, Enlarge,
                         ::testing::Values(EnlargeCase{600, 600, 1800, 1800}, EnlargeCase{601, 601, 1800, 1800},
                                           EnlargeCase{1000, 800, 1800, 1440}, EnlargeCase{336, 336, 1008, 1008},
                                           EnlargeCase{301, 301, 900, 900}, EnlargeCase{63, 300, 0, 0},
                                           EnlargeCase{1800, 1800, 0, 0}, EnlargeCase{1, 1, 0, 0},
                                           EnlargeCase{0, 0, 0, 0}));

TEST(SharpArtTest, AnEnlargedEdgeIsSharperThanABilinearScale) {
    platform::Picture edge = stripes(600, 600, {0xff202020, 0xffe0e0e0});
    auto big = SharpArt::enlarge(edge);
    ASSERT_TRUE(big);
    const int ours = steepest(*big), bilinear = steepest(cairoBilinear(edge, 1800, 1800));
    // The edge is a step of 192 levels, which a bilinear scale by 3 spreads to about 64 a pixel;
    // the enlargement must then exceed about 76.
    EXPECT_GT(ours, bilinear * 6 / 5) << "ours " << ours << ", bilinear " << bilinear;
}

// The detail is taken before the enlargement, where it is cheap: the same picture, to a level,
// as sharpening the enlarged one.
TEST(SharpArtTest, SharpeningBeforeEnlargingMatchesSharpeningTheEnlargedPicture) {
    platform::Picture source = stripes(300, 300, {0xff202020, 0xffe0e0e0, 0xff3060c0, 0xffffcc00});
    auto fused = picture_filters::enlargeSharpened(source, 900, 900, 0.4, 1.6);
    // An amount of 0 gives the enlargement alone; the next call then sharpens it with the same 0.4
    // and 1.6 as the fused one.
    auto plain = picture_filters::enlargeSharpened(source, 900, 900, 0, 1.6);
    picture_filters::sharpenLuminance(plain, 0.4, 1.6);
    long sum = 0;
    int worst = 0;
    for (size_t i = 0; i < fused.pixels.size(); ++i)
        for (int shift = 0; shift < 32; shift += 8) {
            const int d = std::abs(int(fused.pixels[i] >> shift & 255) - int(plain.pixels[i] >> shift & 255));
            sum += d, worst = std::max(worst, d);
        }
    EXPECT_LT(double(sum) / double(fused.pixels.size() * 4), 0.1);
    EXPECT_LE(worst, 6);  // at the hard edges
    // The two comparisons above would also hold if neither path sharpened at all; this one shows
    // that the fused path does.
    EXPECT_GT(steepest(fused), steepest(picture_filters::enlargeSharpened(source, 900, 900, 0, 1.6)));
}

TEST(SharpArtTest, ACoverWithAlphaStaysPremultipliedAndKeepsItsAlpha) {
    auto big = SharpArt::enlarge(stripes(200, 200, {0x80ff0000, 0x00000000, 0xff00ff00}));
    ASSERT_TRUE(big);
    for (uint32_t c : big->pixels) {
        const uint32_t a = c >> 24;
        // In a premultiplied pixel no colour may exceed alpha, and sharpening beside a transparent
        // stripe could push one over.
        ASSERT_LE(c >> 16 & 255, a);
        ASSERT_LE(c >> 8 & 255, a);
        ASSERT_LE(c & 255, a);
    }
    EXPECT_NEAR(mean(*big).a, mean(stripes(200, 200, {0x80ff0000, 0x00000000, 0xff00ff00})).a, 0.02);
}

TEST(SharpArtTest, LooksSameTellsCoversApartWhateverTheirSizes) {
    platform::Picture p336 = stripes(336, 336, festive);
    platform::Picture p301 = stripes(301, 301, {0xff34c759, 0xff000000, 0xffff9500});
    EXPECT_TRUE(SharpArt::looksSame(p336, stripes(900, 900, festive)));
    EXPECT_FALSE(SharpArt::looksSame(p336, p301));
    EXPECT_FALSE(SharpArt::looksSame(p336, platform::Picture{}));
    EXPECT_TRUE(SharpArt::looksSame(platform::Picture{1, 1, {0xff102030}}, platform::Picture{1, 1, {0xff102030}}));
}

// Preparing the model's cover.

class SharpArtPrepareTest : public NowPlayingTest {
protected:
    // Makes the cover the model's, as a report with new artwork would.
    void show(Image cover, int pid = 4242, std::string title = "One") {
        auto& m = model();
        Update u = report(title);
        u.pid = pid;
        // The report goes first and the cover is set by hand after it, so the model ends up
        // holding this very object.
        m.handleSystem(u);
        m.artwork = cover;
        m.hasCover = true;
    }
    void finish() {
        // One round may fall short: the start is posted to the loop, Music's original may have to
        // arrive, and the enlargement comes back from the worker as another callback.
        for (int i = 0; i < 3; ++i) {
            settle();
            sharp.waitForBackgroundWork();
            loop.runUntilIdle();
        }
    }
    using Update = SystemNowPlaying::Update;
    SharpArt sharp{loop};
    std::vector<std::string> lines;
    std::function<void(const std::string&)> log = [this](const std::string& s) { lines.push_back(s); };
};

TEST_F(SharpArtPrepareTest, ACoverOfAnotherPlayerIsEnlargedAndPublishedWithItsSource) {
    Image cover = shared(stripes(600, 600, festive));
    show(cover);
    sharp.prepare(*np, log);
    sharp.prepare(*np, log);  // the same cover again: taken up once
    finish();
    ASSERT_TRUE(sharp.result.get());
    EXPECT_EQ(sharp.result.get()->source, cover);
    EXPECT_EQ(sharp.result.get()->image->width, 1800);
    EXPECT_EQ(lines, std::vector<std::string>{"600 pixels, original 600, shown at 1800"});
}

TEST_F(SharpArtPrepareTest, MusicsOwnLargerCoverIsTakenWhenItShowsTheSamePicture) {
    struct Case {
        int originalSide;
        std::vector<uint32_t> colours;
        std::string line;
    };
    // The first original is wider and alike, and at 3000 needs no enlargement. The second is no
    // wider than the artwork, and the third shows other colours, so both fall back to the artwork
    // at three times 600.
    for (const Case& c : {Case{3000, festive, "600 pixels, original 3000, shown at 3000"},
                          Case{600, festive, "600 pixels, original 600, shown at 1800"},
                          Case{3000, {0xff000000, 0xff34c759}, "600 pixels, original 600, shown at 1800"}}) {
        lines.clear();
        scripts.reply(NowPlaying::rawCoverScript(), asBytes(pictureBytes(c.originalSide, c.colours)));
        // Decoding anew gives a new object each time round; the same one would be passed over as
        // already taken up.
        Image cover = shared(ui::Bitmap::decodePicture(pictureBytes(600, festive)).value());
        show(cover, music.pid, "Song " + std::to_string(c.originalSide));
        sharp.prepare(*np, log);
        finish();
        EXPECT_EQ(lines, std::vector<std::string>{c.line});
        ASSERT_TRUE(sharp.result.get());
        EXPECT_EQ(sharp.result.get()->source, cover);
    }
}

TEST_F(SharpArtPrepareTest, NothingIsPublishedForWideSmallOrReplacedCovers) {
    show(shared(stripes(1800, 1800, festive)));
    sharp.prepare(*np, log);
    // This one does start, unlike the 1800 wide cover, but enlarge() gives none for it, so
    // SharpArt::finish() finds only the artwork itself and publishes nothing.
    show(shared(stripes(62, 300, festive)), 4242, "Two");
    sharp.prepare(*np, log);
    finish();
    EXPECT_FALSE(sharp.result.get());
    // An icon is no cover.
    model().hasCover = false;
    // At 600 pixels this would be enlarged, so hasCover alone keeps it out.
    model().artwork = shared(stripes(600, 600, festive));
    sharp.prepare(*np, log);
    finish();
    EXPECT_FALSE(sharp.result.get());
    // A new cover while the first is enlarged: only the second is published.
    Image first = shared(stripes(600, 600, festive)), second = shared(stripes(500, 500, festive));
    show(first, 4242, "Three");
    sharp.prepare(*np, log);
    loop.runUntilIdle();  // the first enlargement is queued
    show(second, 4242, "Four");
    // This moves task_ on, so the first enlargement is dropped when it comes back, with no line in
    // the log.
    sharp.prepare(*np, log);
    finish();
    ASSERT_TRUE(sharp.result.get());
    EXPECT_EQ(sharp.result.get()->source, second);
    EXPECT_EQ(lines, std::vector<std::string>{"500 pixels, original 500, shown at 1500"});
}

// The backdrop.

TEST(ArtBackdropTest, TheCentredSquareBetweenMirrorsBlurredAndKeptForItsArtwork) {
    ArtBackdrop::forget();
    // Wide art in four stripes; its centred square is half green, half blue, so the strip reads
    // blue green | green blue | blue green, the mirrors meeting the middle like for like.
    Image wide = shared(stripes(1200, 300, {0xffff0000, 0xff00ff00, 0xff0000ff, 0xffffff00}));
    Image strip = ArtBackdrop::image(wide);
    ASSERT_TRUE(strip);
    EXPECT_EQ(strip->width, 960);
    EXPECT_EQ(strip->height, 320);
    EXPECT_EQ(ArtBackdrop::image(wide), strip);  // kept
    auto at = [&](int x) { return strip->pixels[160 * 960 + x]; };
    auto green = [](uint32_t c) { return int(c >> 8 & 255); };
    auto blue = [](uint32_t c) { return int(c & 255); };
    // Each panel is 320 wide with its colours changing halfway, so blue covers 0–160 and 480–800,
    // green 160–480 and 800–960. 320 and 640 are the joints, where both sides have the same
    // colour.
    for (int x : {60, 640, 700}) EXPECT_GT(blue(at(x)), 200) << x;
    for (int x : {260, 320, 380, 900}) EXPECT_GT(green(at(x)), 200) << x;
    EXPECT_EQ(at(100) >> 16 & 255, 0u);  // no red or yellow: those lie outside the square
    // Blurred: no hard step anywhere along the row.
    EXPECT_LT(steepest(*strip), 12);
    // The first strip is still held, so its address cannot be reused and a different pointer means
    // a different picture.
    Image other = shared(stripes(64, 64, {0xff808080}));
    EXPECT_NE(ArtBackdrop::image(other), strip);
    EXPECT_EQ(ArtBackdrop::image(nullptr), nullptr);
    Image empty = shared(platform::Picture{});
    EXPECT_EQ(ArtBackdrop::image(empty), empty);  // nothing to blur: the art itself
}

}  // namespace
