// Picture tests of the drawing primitives, texts and symbols.
#include <cairo.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <functional>

#include "platform/files.h"
#include "platform/testing/test_env.h"
#include "platform/ui/offscreen_host.h"
#include "platform/ui/symbols.h"
#include "platform/ui/testing/picture_test.h"

namespace pelko::ui {
namespace {

using testing::matchesReference;

// Sets the scheme and a white foreground together, for the texts and symbols below that name no
// colour of their own; the other values keep their defaults.
EnvironmentValues dark() {
    EnvironmentValues env;
    env.colorScheme = ColorScheme::dark;
    env.foreground = Color::white;
    return env;
}

// A fixed cell of 44 points, so that a shape which takes all the room it is offered has a definite
// size in the row.
View swatch(View v) { return v.frame(44, 44); }

TEST(DrawingTest, ShapesStrokesAndGradients) {
    StrokeStyle dashed;
    dashed.lineWidth = 2;
    dashed.dash = {4, 3};
    StrokeStyle ring;
    ring.lineWidth = 4;
    // Round caps show at open ends, which the circle below has because it is trimmed to 0.7 of its
    // outline.
    ring.lineCap = LineCap::round;
    View v = VStack(10, {
        HStack(10, {swatch(RoundedRectangle(10).fill(Color::blue)), swatch(Capsule().fill(Color::green).frame(44, 20)),
                    swatch(Circle().fill(RadialGradient{Gradient::colors({Color::yellow, Color::orange}), UnitPoint::center(), 0, 22})),
                    swatch(UnevenRoundedRectangle({16, 0, 16, 0}).fill(
                        LinearGradient{Gradient::colors({Color::pink, Color::purple}), UnitPoint::topLeading(), UnitPoint::bottomTrailing()})),
                    swatch(Rectangle().stroke(Color::white, dashed)),
                    swatch(Circle().trim(0, 0.7).rotation(-90).stroke(Color::red, ring)),
                    swatch(RoundedRectangle(8).strokeBorder(Color::white.opacity(0.5), 3))}),
        HStack(10, {swatch(RoundedRectangle(10).fill(Color::white).shadow(Color::black, 8, 0, 4).padding(6)),
                    swatch(Circle().fill(Color::cyan).blur(6)),
                    swatch(ZStack({View(Color::red), Circle().fill(Color::blue).blendMode(BlendMode::screen).padding(6)})),
                    swatch(View(LinearGradient{Gradient::colors({Color::red, Color::green, Color::blue}), UnitPoint::leading(),
                                               UnitPoint::trailing()})
                               .saturation(0.2)),
                    swatch(View(Color::orange).mask(Text("Mask").font(Font::system(15, FontWeight::heavy)).fixedSize())),
                    swatch(View(Color::teal).opacity(0.5).rotationEffect(20).scaleEffect(0.7)),
                    swatch(View(Color::indigo).clipShape(Circle()).offset(4, 4))}),
    }).padding(10);
    OffscreenHost host(2, dark());
    // Seven swatches of 44 and six gaps of 10 make 368 points, and the padding of 10 on both sides
    // gives the width of 388. A change to a row's swatches or gaps needs a new size here as well
    // as a new reference picture.
    EXPECT_TRUE(matchesReference(host.render(v.background(View(Color::level(0.15))), {388, 128}),
                                 "platform/ui/testdata/shapes.png"));
}

TEST(DrawingTest, TextStyles) {
    const std::string longLine = "The quick brown fox jumps over the lazy dog";
    // Lets a row take the whole width offered and holds its content at the leading edge, however
    // short the text is.
    auto row = [](View v) { return v.frame({.maxWidth = infinity, .alignment = Alignment::leading}); };
    // Three rows squeeze the long line into 170 points: cut at the head, in the middle, and by the
    // default mode. The row with tags and an ampersand would lose its tags if the string were ever
    // parsed as markup.
    View v = VStack(HorizontalAlignment::leading, 4, {
        row(Text("Regular 13, Medium, Semibold, Bold").font(Font::system(13))),
        row(HStack(6, {Text("Light").fontWeight(FontWeight::light), Text("Medium").fontWeight(FontWeight::medium),
                       Text("Semibold").fontWeight(FontWeight::semibold), Text("Bold").fontWeight(FontWeight::bold),
                       Text("Heavy").fontWeight(FontWeight::heavy)})),
        row(HStack(8, {Text("12:34:56").font(Font::system(15, FontWeight::semibold).monospacedDigit()),
                       Text("let x = 42").font(Font::system(12, FontWeight::regular, FontDesign::monospaced)),
                       Text("tracked").tracking(3), Text("upper case").uppercased(), Text("struck").strikethrough()})),
        row(Text(longLine).lineLimit(1).truncationMode(TruncationMode::head).frame(170, std::nullopt, Alignment::leading)),
        row(Text(longLine).lineLimit(1).truncationMode(TruncationMode::middle).frame(170, std::nullopt, Alignment::leading)),
        row(Text(longLine).lineLimit(1).frame(170, std::nullopt, Alignment::leading)),
        row(Text(longLine + ", twice over: " + longLine).multilineTextAlignment(TextAlignment::center).lineSpacing(2)
                .frame(300, std::nullopt)),
        row(Text("<b>not bold</b> & plain").foregroundStyle(Color::secondary)),
        row(Text("Gradient text").font(Font::system(20, FontWeight::bold))
                .foregroundStyle(LinearGradient{Gradient::colors({Color::orange, Color::pink}), UnitPoint::leading(), UnitPoint::trailing()})),
    }).padding(10);
    OffscreenHost host(2, dark());
    EXPECT_TRUE(matchesReference(host.render(v.background(View(Color::black)), {380, 260}), "platform/ui/testdata/text.png"));
}

TEST(DrawingTest, SymbolsAtSizesWeightsAndModes) {
    Views row1;
    for (const char* name : {"music.note", "play.fill", "pause.fill", "airpods", "timer", "battery.100percent.bolt",
                             "bolt.fill", "speaker.wave.2.fill", "sun.max.fill", "calendar", "headphones", "plus"})
        row1.push_back(SystemImage(name).font(Font::system(16, FontWeight::medium)));
    // One glyph at one size in four weights, so that the weight is all that differs between these
    // neighbours.
    Views row2;
    for (FontWeight w : {FontWeight::regular, FontWeight::semibold, FontWeight::bold, FontWeight::black})
        row2.push_back(SystemImage("bolt.fill").font(Font::system(20, w)));
    row2.push_back(SystemImage("cloud.sun.fill").symbolRenderingMode(SymbolRenderingMode::multicolor).font(Font::system(20)));
    row2.push_back(SystemImage("sun.max.fill").symbolRenderingMode(SymbolRenderingMode::multicolor).font(Font::system(20)));
    // Palette mode is given two foreground styles, where the symbols above have at most the one
    // from the environment.
    row2.push_back(SystemImage("alarm.fill").foregroundStyle(Color::orange, Color::orange)
                       .symbolRenderingMode(SymbolRenderingMode::palette).font(Font::system(20, FontWeight::semibold)));
    row2.push_back(SystemImage("music.note").font(Font::system(8)));
    View v = VStack(10, {HStack(8, row1), HStack(10, row2)}).padding(10);
    OffscreenHost host(2, dark());
    EXPECT_TRUE(matchesReference(host.render(v.background(View(Color::level(0.1))), {290, 80}), "platform/ui/testdata/symbols.png"));
}

TEST(DrawingTest, ImagesFillOrFitTheirFrame) {
    Bitmap art(40, 20, 1);
    {
        // The painter ends with this block, so the bitmap has to stand without the host that drew
        // it.
        OffscreenHost painter(1);
        art = painter.render(HStack(0, {View(Color::red), View(Color::green), View(Color::blue)}), {40, 20});
    }
    // The art is twice as wide as high. To fill 30 by 30 it grows to 60 by 30 and is clipped at
    // the frame; to fit, it shrinks to 30 by 15 and leaves half of the grey showing; not
    // resizable, it keeps its 40 by 20.
    View v = HStack(10, {Image(art).resizable().scaledToFill().frame(30, 30).clipped().background(View(Color::gray)),
                         Image(art).resizable().scaledToFit().frame(30, 30).background(View(Color::gray)),
                         Image(art)});
    OffscreenHost host(2, dark());
    Bitmap out = host.render(v, {130, 34});
    EXPECT_TRUE(matchesReference(out, "platform/ui/testdata/images.png"));
}

TEST(DrawingTest, LightAndDarkSchemesResolveNamedColours) {
    // Two views in a picture of two pixels: pixel 0 shows the blue and pixel 1 the primary colour.
    View v = HStack(0, {View(Color::blue), View(Color::primary)});
    EnvironmentValues light;
    Bitmap l = renderView(v, {2, 1}, 1, light);
    Bitmap d = renderView(v, {2, 1}, 1, dark());
    // Compares the four bytes of a pixel one by one and lets a difference of 1 through for
    // rounding: 0xff017aff is near 0xff007aff, 0xff027aff is not.
    auto near = [](uint32_t a, uint32_t b) {
        for (int s = 0; s < 32; s += 8)
            if (std::abs(int((a >> s) & 255) - int((b >> s) & 255)) > 1) return false;
        return true;
    };
    EXPECT_TRUE(near(l.pixel(0, 0), 0xff007affu));
    EXPECT_TRUE(near(d.pixel(0, 0), 0xff0a84ffu));
    // The mask drops the alpha byte, so just the colour is tested: black in the light scheme,
    // white in the dark one.
    EXPECT_EQ(l.pixel(1, 0) & 0xffffff, 0u);
    EXPECT_EQ(d.pixel(1, 0) & 0xffffff, 0xffffffu);
}

TEST(DrawingTest, CanvasDrawsInItsOwnSpace) {
    Size seen;
    View canvas = Canvas([&](cairo_t* cr, Size size) {
        // Written during the drawing call, so it holds the canvas's size only after renderView has
        // returned.
        seen = size;
        cairo_set_source_rgb(cr, 0, 0, 1);
        cairo_rectangle(cr, 0, 0, 5, 5);
        cairo_fill(cr);
    });
    Bitmap b = renderView(HStack(0, {View(Color::clear).frame(10, 10), canvas.frame(20, 10)}), {30, 10}, 1);
    EXPECT_EQ(seen, (Size{20, 10}));
    // The canvas starts at x = 10, after the clear view, so its 5-point square covers the pixels
    // 10 to 14 and 12 lies inside it.
    EXPECT_EQ(b.pixel(12, 2), 0xff0000ffu);
    // This pixel would be blue if the canvas drew from the picture's origin instead of its own.
    // The next one, at 7 in the canvas, is past the square and stays transparent.
    EXPECT_EQ(b.pixel(2, 2), 0u);
    EXPECT_EQ(b.pixel(17, 2), 0u);
}

TEST(DrawingTest, WritesPngAndJpeg) {
    pelko::testing::TempDir dir;
    Bitmap b = renderView(View(Color::red).opacity(0.5), {10, 10}, 2);
    // Ten points at scale 2 give twenty pixels; the pixel positions below count in pixels, not
    // points.
    ASSERT_EQ(b.width(), 20);
    ASSERT_TRUE(b.writePNG(dir / "a.png"));
    ASSERT_TRUE(b.writeJPEG(dir / "a.jpg", 80));
    auto back = Bitmap::readPNG(dir / "a.png");
    ASSERT_TRUE(back);
    // The half-transparent pixel must come back exactly, alpha included, while the JPEG further
    // down is allowed a tolerance.
    EXPECT_EQ(back->pixel(3, 3), b.pixel(3, 3));
    std::ifstream jpg(dir / "a.jpg", std::ios::binary);
    // Unsigned, so that 0xff compares as 255 and not as -1, and zeroed, so that a failed read
    // can't match by chance.
    unsigned char magic[2] = {};
    jpg.read(reinterpret_cast<char*>(magic), 2);
    // A JPEG file begins with the marker bytes ff d8.
    EXPECT_EQ(magic[0], 0xff);
    EXPECT_EQ(magic[1], 0xd8);
    // Read back: the half-transparent colour flattened onto black.
    auto decoded = Bitmap::read(dir / "a.jpg");
    ASSERT_TRUE(decoded);
    uint32_t p = decoded->pixel(10, 10), q = b.pixel(10, 10);
    // The three shifts take the colour bytes and leave out alpha, which a JPEG doesn't store. The
    // expected value is the colour scaled by its alpha: 255 under an alpha of 128 gives 128. The
    // tolerance of 6 allows for the lossy compression.
    for (int s : {0, 8, 16}) EXPECT_NEAR(int((p >> s) & 255), int((q >> s) & 255) * int(q >> 24) / 255, 6);
    EXPECT_EQ(Bitmap::fromPicture(b.picture()).pixel(5, 5), b.pixel(5, 5));
    // A file that can't be opened gives an empty result, the same answer as for a damaged one.
    EXPECT_FALSE(Bitmap::read(dir / "missing.png"));
}

// Cover art arrives as bytes: it decodes from memory, and a damaged picture, or one whose
// header claims a size beyond the limits, gives none before any pixel memory is taken.
TEST(DrawingTest, DecodesPicturesFromMemoryWithinTheSizeLimits) {
    pelko::testing::TempDir dir;
    Bitmap b = renderView(View(Color::red), {12, 10}, 1);
    ASSERT_TRUE(b.writePNG(dir / "a.png") && b.writeJPEG(dir / "a.jpg", 80));
    // The assertion above ends the test if either file could not be written, before these reads
    // are dereferenced.
    std::string png = *platform::readFile(dir / "a.png"), jpeg = *platform::readFile(dir / "a.jpg");
    ASSERT_TRUE(Bitmap::decode(png));
    EXPECT_EQ(Bitmap::decode(png)->pixel(4, 4), b.pixel(4, 4));
    ASSERT_TRUE(Bitmap::decode(jpeg));
    EXPECT_EQ(Bitmap::decode(jpeg)->width(), 12);
    // Decoded for a model to keep, the same pixels.
    for (const std::string* bytes : {&png, &jpeg}) {
        auto picture = Bitmap::decodePicture(*bytes);
        ASSERT_TRUE(picture);
        // Compares whole pictures, not one sample pixel. For the JPEG this holds because both
        // calls decode the same bytes; against the drawn bitmap it would fail on compression loss.
        EXPECT_EQ(*picture, Bitmap::decode(*bytes)->picture());
    }
    // Two thirds of the bytes still hold the header with its proper size, so the refusal has to
    // come from the pixel data ending early.
    EXPECT_FALSE(Bitmap::decodePicture(jpeg.substr(0, jpeg.size() * 2 / 3)));

    EXPECT_FALSE(Bitmap::decode(png.substr(0, png.size() / 2)));
    EXPECT_FALSE(Bitmap::decode(jpeg.substr(0, 20)));
    EXPECT_FALSE(Bitmap::decode(jpeg.substr(0, jpeg.size() * 2 / 3)));  // its last rows missing
    // Empty input, and next the bare signature of a format that is neither PNG nor JPEG, must both
    // give no picture.
    EXPECT_FALSE(Bitmap::decode(""));
    EXPECT_FALSE(Bitmap::decode("GIF89a"));

    // Big-endian words: the PNG header's width and height at 16 and 20 (four bytes each), the
    // JPEG frame header's height and width after its marker, length and precision (two each).
    auto put = [](std::string& bytes, size_t at, uint32_t value, int width) {
        // Index 0 takes the highest byte: 20000 is 0x4e20, so at width 4 it is written as 00 00 4e
        // 20.
        for (int i = 0; i < width; ++i) bytes[at + i] = char(value >> (8 * (width - 1 - i)));
    };
    auto pngClaiming = [&](uint32_t w, uint32_t h) {
        // Patches a copy, so that each claim starts again from the intact bytes.
        std::string bytes = png;
        put(bytes, 16, w, 4), put(bytes, 20, h, 4);
        return bytes;
    };
    // The bytes ff c0 open the frame header of a baseline JPEG. Two bytes of marker, two of length
    // and one of precision come before the height, hence the offsets 5 for the height and 7 for
    // the width.
    size_t frame = jpeg.find("\xff\xc0");
    ASSERT_NE(frame, std::string::npos);
    auto jpegClaiming = [&](uint32_t w, uint32_t h) {
        std::string bytes = jpeg;
        put(bytes, frame + 5, h, 2), put(bytes, frame + 7, w, 2);
        return bytes;
    };
    // At 200,000 pixels the area is small, so it is the side of 20000 that is out of bounds; the
    // next claim turns this round, with 81 million pixels on sides of 9000.
    EXPECT_FALSE(Bitmap::decode(pngClaiming(20000, 10)));
    EXPECT_FALSE(Bitmap::decode(pngClaiming(9000, 9000)));  // each side within, but too many pixels
    // Both sides still fit the two bytes the header has for them, which reach 65535. The claim
    // after it has shorter sides but still 256 million pixels.
    EXPECT_FALSE(Bitmap::decode(jpegClaiming(40000, 40000)));
    EXPECT_FALSE(Bitmap::decode(jpegClaiming(16000, 16000)));
}

// The comparison itself: rounding and a few scattered pixels pass, a group of touching pixels
// (a changed glyph, however small) or many scattered ones fail.
TEST(PictureComparison, AllowsRoundingAndScatteredPixelsButNoCluster) {
    const std::string reference = "platform/ui/testdata/text.png";
    const char* source = std::getenv("PELKO_SOURCE_DIR");
    ASSERT_TRUE(source) << "PELKO_SOURCE_DIR names the source tree (ctest sets it)";
    auto original = Bitmap::readPNG(std::string(source) + "/" + reference);
    ASSERT_TRUE(original);
    auto changed = [&](const std::function<void(uint32_t * row, int y)>& change) {
        // Gives the change a bitmap of its own: the original is compared and copied again further
        // down and must stay as it was read.
        Bitmap copy = Bitmap::fromPicture(original->picture());
        // Cairo asks for a flush before its pixel memory is touched directly and for a dirty mark
        // afterwards; without them drawing still pending, or a cached copy, could hide the change.
        cairo_surface_flush(copy.surface());
        // The stride counts bytes and may be larger than the width times four, so the row's
        // address is worked out on the byte pointer and cast afterwards.
        for (int y = 0; y < copy.height(); ++y)
            change(reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(copy.surface()) +
                                               y * cairo_image_surface_get_stride(copy.surface())),
                   y);
        cairo_surface_mark_dirty(copy.surface());
        return copy;
    };
    // Ignores its argument and gives an opaque mid-grey, well away from the black background the
    // text is drawn on.
    auto opaque = [](uint32_t) { return 0xff808080u; };
    EXPECT_TRUE(matchesReference(*original, reference));
    // Blue is the lowest byte, so adding to the pixel adds to blue. The limit of 250 keeps the sum
    // within that byte: 249 becomes 251, whereas 254 would carry over into green.
    EXPECT_TRUE(matchesReference(changed([](uint32_t* row, int) {
                                     for (int x = 0; x < 40; ++x)
                                         if ((row[x] >> 24) == 255 && (row[x] & 255) < 250) row[x] += 2;  // blue by 2
                                 }),
                                 reference));
    // Rows 0, 8, 16 and so on up to 152 get one pixel, at x = 0, 6, 12 and onwards, so the twenty
    // changed pixels are eight rows apart and none touches another.
    EXPECT_TRUE(matchesReference(changed([&](uint32_t* row, int y) {
                                     if (y % 8 == 0 && y < 160) row[(y * 7) % 50] = opaque(0);  // 20 apart
                                 }),
                                 reference));
    // Three neighbours in two rows: fewer changed pixels than in the case above, but touching, and
    // that alone must fail.
    EXPECT_FALSE(matchesReference(changed([&](uint32_t* row, int y) {
                                      if (y >= 10 && y < 12) row[20] = row[21] = row[22] = opaque(0);  // 6 together
                                  }),
                                  reference));
    // The picture is 520 rows high, 260 points at scale 2, so a pixel in every fourth row makes
    // 130. They lie four rows apart, so it is their number that must fail them.
    EXPECT_FALSE(matchesReference(changed([&](uint32_t* row, int y) {
                                      if (y % 4 == 0) row[(y * 7) % 50] = opaque(0);  // too many apart
                                  }),
                                  reference));
}

// A heavier weight widens a glyph's strokes but keeps the openings inside a filled glyph: the
// hands of the clock and the letter in the disc stay about as open as in the plain glyph, also on a
// screen of scale 1, where they are a pixel wide.
TEST(DrawingTest, HeavierSymbolsKeepTheirCutOuts) {
    for (double scale : {1.0, 2.0}) {
        OffscreenHost host(scale, dark());
        // How far from white the pixels near the middle are, added up.
        auto openNearTheMiddle = [&](const char* name, FontWeight weight) {
            Bitmap b = host.render(SystemImage(name)
                                       .font(Font::system(11, weight))
                                       .foregroundStyle(Color::white)
                                       .frame(22, 22)
                                       .background(View(Color::black)),
                                   {22, 22});
            // At scale 1 the middle is 11 and the reach 3, which takes the pixels 8 to 13, a
            // square of 36. At scale 2 they are 22 and 7, the pixels 15 to 28, a square of 196.
            const int middle = int(11 * scale), reach = int(3.5 * scale);
            int open = 0;
            // Glyph and background are white and black, so one colour byte is enough: a black
            // pixel adds 255 and a white one nothing.
            for (int y = middle - reach; y < middle + reach; ++y)
                for (int x = middle - reach; x < middle + reach; ++x) open += 255 - int(b.pixel(x, y) & 0xff);
            return open;
        };
        for (const char* name : {"clock.fill", "info.circle.fill"}) {
            const int plain = openNearTheMiddle(name, FontWeight::regular);
            // Makes sure the plain glyph has an opening to lose. At 0 the comparison below would
            // pass for any weight. The bound is about four black pixels at scale 1 and eight at
            // scale 2.
            EXPECT_GT(plain, 1000 * scale) << name << " at scale " << scale;
            // A heavier glyph has to keep two fifths of the plain one's openness: for a plain sum
            // of 1500, at least 600.
            for (FontWeight w : {FontWeight::semibold, FontWeight::bold, FontWeight::black})
                EXPECT_GE(openNearTheMiddle(name, w), plain * 2 / 5)
                    << name << " at weight " << int(w) << " and scale " << scale;
        }
    }
}

// Each symbol the program uses, drawn heavier, keeps the clear openings of its plain glyph at
// both scales, also half a point off the pixel grid (a 29-point tab, an 11-point glyph in a
// 22-point tile): the plain glyph on the grid has so many openings, enclosed regions under half
// cover with a pixel under a quarter, and the heavier glyph as many under half cover.
int openings(const Bitmap& b, int clearest) {
    const int w = b.width(), h = b.height();
    // Cover is the alpha byte, so the glyph must be drawn on a transparent background; on an
    // opaque one no pixel would be open.
    auto cover = [&](int x, int y) { return int(b.pixel(x, y) >> 24); };
    auto open = [&](int x, int y) { return cover(x, y) < 128; };
    // 0 stands for not reached, 1 for open and joined to the picture's edge, 2 for open and
    // enclosed. Covered pixels stay 0.
    std::vector<int> region(size_t(w) * h, 0);
    std::vector<std::pair<int, int>> todo;
    // The region's clearest cover.
    auto fill = [&](int x0, int y0, int mark) {
        int least = 255;
        todo.assign(1, {x0, y0});
        // Pixels are marked when they are queued, not when they are taken out, so none is queued
        // twice.
        region[size_t(y0) * w + x0] = mark;
        while (!todo.empty()) {
            auto [x, y] = todo.back();
            todo.pop_back();
            least = std::min(least, cover(x, y));
            // Four neighbours, no diagonals: a stroke whose pixels touch just at their corners
            // still closes an opening off.
            for (auto [nx, ny] : {std::pair{x + 1, y}, {x - 1, y}, {x, y + 1}, {x, y - 1}}) {
                // The bounds are tested first because the region and cover look-ups after them
                // index by the same coordinates.
                if (nx < 0 || ny < 0 || nx >= w || ny >= h || region[size_t(ny) * w + nx] || !open(nx, ny)) continue;
                region[size_t(ny) * w + nx] = mark;
                todo.emplace_back(nx, ny);
            }
        }
        return least;
    };
    // Floods the outside from the open pixels along the edge. This has to come before the count,
    // or the space around the glyph would be taken for an opening.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if ((x == 0 || y == 0 || x == w - 1 || y == h - 1) && open(x, y) && !region[size_t(y) * w + x])
                fill(x, y, 1);
    int count = 0;
    // What is open and still unmarked is enclosed. The comparison binds tighter than the addition,
    // so a region adds 1 or 0: one whose clearest pixel has cover 100 counts at a limit of 128 but
    // not at 64.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (open(x, y) && !region[size_t(y) * w + x]) count += fill(x, y, 2) < clearest;
    return count;
}

// Runs one test for each name in the symbol table, so a failure tells which symbol lost an
// opening.
class EverySymbol : public ::testing::TestWithParam<std::string> {};
TEST_P(EverySymbol, DrawnHeavierKeepsThePlainGlyphsOpenings) {
    for (double scale : {1.0, 2.0}) {
        // No environment and no background are given: openings reads the alpha, so the colours of
        // a scheme don't matter here.
        OffscreenHost host(scale);
        for (double size : {11.0, 12.0}) {
            // The insets add up to 6 for either offset, so the picture keeps its size while the
            // glyph moves right and down. Half a point is half a pixel at scale 1 and a whole
            // pixel at scale 2. The margin also leaves open edge pixels for the flood of the
            // outside to start from.
            auto draw = [&](FontWeight weight, double off) {
                return host.render(SystemImage(GetParam())
                                       .font(Font::system(size, weight))
                                       .foregroundStyle(Color::white)
                                       .frame(size, size)
                                       .padding(EdgeInsets{3 + off, 3 + off, 3 - off, 3 - off}),
                                   {size + 6, size + 6});
            };
            // Counted with the stricter limit of 64, so a faint hollow in the plain glyph isn't
            // demanded of the heavier ones. Those are counted with 128, where an enclosed region
            // of any depth will do, and may have more openings but not fewer.
            const int plain = openings(draw(FontWeight::regular, 0), 64);
            for (double off : {0.0, 0.5})
                for (FontWeight weight : {FontWeight::semibold, FontWeight::bold})
                    EXPECT_GE(openings(draw(weight, off), 128), plain)
                        << "at scale " << scale << ", " << size << " points, " << off << " off the grid, weight "
                        << int(weight);
        }
    }
}
INSTANTIATE_TEST_SUITE_P(Table, EverySymbol, ::testing::ValuesIn([] {
                             std::vector<std::string> names;
                             // Taken from the table itself, so a symbol added there is tested
                             // without a change here.
                             for (const auto& [name, file] : symbolTable()) names.emplace_back(name);
                             return names;
                         }()),
                         [](const ::testing::TestParamInfo<std::string>& info) {
                             std::string name = info.param;
                             // GoogleTest takes letters, digits and underscores in a test name, so
                             // play.fill becomes play_fill. The results must stay distinct: two
                             // symbols differing just in punctuation would clash. The cast is
                             // needed because isalnum is undefined for negative values.
                             for (char& c : name)
                                 if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                             return name;
                         });

}  // namespace
}  // namespace pelko::ui
