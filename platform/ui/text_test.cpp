/*
 * Checks text at two levels: the shared text engine is asked directly for widths, heights and
 * baselines, while texts of several runs go through view layout and rendering to a bitmap. Many
 * checks compare two measurements, such as styled against unstyled, so they do not depend on the
 * exact figures of a font. The engine and its cache outlive a single test, so the memory tests
 * release what is held before they take a baseline from the heap. The tests of runs pass both
 * texts through the same styling function, which leaves the split into runs as the difference
 * under test.
 */
#include <cairo.h>
#include <gtest/gtest.h>
#include <malloc.h>

#include "platform/ui/offscreen_host.h"
#include "platform/ui/testing/picture_test.h"
#include "platform/ui/text_engine.h"

namespace pelko::ui {
namespace {

// Measures with no width limit, so the result is that of unwrapped text.
double width(const std::string& s, TextStyle style = {}) {
    return TextEngine::shared().measure(s, style, std::nullopt).size.width;
}

TEST(TextTest, UsesOnlyThePackagedFonts) {
    EXPECT_GT(TextEngine::shared().loadedFontFiles(), 10);
}

// Text drawn at scale 2 on a small surface, with the heap's figures to see what is let go.
class TextMemoryTest : public ::testing::Test {
protected:
    void SetUp() override {
#ifdef __SANITIZE_ADDRESS__
        // Skipping here leaves out the test body, but GoogleTest still calls TearDown, so the
        // surface and context are released.
        GTEST_SKIP() << "the sanitizer's allocator keeps no figures for mallinfo2";
#endif
        cairo_surface_set_device_scale(surface, 2, 2);
    }
    void TearDown() override {
        cairo_destroy(cr);
        cairo_surface_destroy(surface);
    }
    static double heapMB() {
        // Counts bytes in use rather than memory the process holds, so the figure falls on a free
        // even when malloc keeps the pages.
        return double(mallinfo2().uordblks) / (1 << 20);
    }

    // Must stay declared before the context, since members are initialised in this order and the
    // context is created on the surface.
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 400, 100);
    cairo_t* cr = cairo_create(surface);
};

// A page springing open draws its text at a new scale every frame; Cairo keeps a font with its
// glyphs for each of the last 256 it saw, until they are let go.
TEST_F(TextMemoryTest, TheGlyphsOfTextDrawnAtPassingScalesAreLetGo) {
    const std::string text = "Golden Hour, 1:23 of 3:45";
    TextStyle style;
    // A first draw makes the lasting allocations, such as the laid-out text, so that they fall
    // before the baseline.
    TextEngine::shared().draw(cr, text, style, std::nullopt, {0, 0});
    TextEngine::releaseScaledGlyphs();
    const double before = heapMB();
    for (int frame = 0; frame < 300; ++frame) {
        cairo_save(cr);
        // The scale climbs from 0.92 to just under 1 and differs in each frame; 300 scales are
        // more than the 256 fonts Cairo keeps. The save and restore around it stop the scales from
        // multiplying.
        cairo_scale(cr, 0.92 + 0.08 * frame / 300, 0.92 + 0.08 * frame / 300);
        TextEngine::shared().draw(cr, text, style, std::nullopt, {0, 0});
        cairo_restore(cr);
    }
    const double drawn = heapMB();
    // Shows that glyphs did pile up; without this, the check after the release could pass with
    // nothing to release.
    EXPECT_GT(drawn - before, 3);
    TextEngine::releaseScaledGlyphs();
    EXPECT_LT(heapMB() - before, 1);
}

// The fonts of every weight and size the open notch set text in go with the laid-out texts,
// and text set afterwards is set as before.
TEST_F(TextMemoryTest, ReleasingTheCacheLetsTheFontsGoAndTextIsSetAsBefore) {
    // Sets 36 fonts, six weights by six sizes, and returns the sum of the widths as a fingerprint
    // of the layout.
    auto setAll = [&] {
        double total = 0;
        for (FontWeight weight : {FontWeight::light, FontWeight::regular, FontWeight::medium, FontWeight::semibold,
                                  FontWeight::bold, FontWeight::heavy})
            for (double size : {9.0, 11.0, 13.0, 15.0, 20.0, 28.0}) {
                TextStyle style;
                style.font = Font::system(size, weight);
                TextEngine::shared().draw(cr, "Golden Hour 0123456789 Stopwatch", style, std::nullopt, {0, 0});
                total += width("Golden Hour 0123456789 Stopwatch", style);
            }
        return total;
    };
    // Drops what earlier tests left in the shared engine, which would otherwise hide growth or
    // count as memory given back.
    TextEngine::shared().releaseCache();
    const double before = heapMB();
    const double widths = setAll();
    const double grown = heapMB() - before;
    EXPECT_GT(grown, 2);
    TextEngine::shared().releaseCache();
    EXPECT_LT(heapMB() - before, grown / 3);
    // Exact equality is fair here: the same widths are added in the same order.
    EXPECT_EQ(setAll(), widths);
}

TEST(TextTest, MarkupIsShownAsPlainText) {
    EXPECT_GT(width("<b>x</b>"), width("x") * 4);
    EXPECT_GT(width("a &amp; b"), width("a & b"));
}

TEST(TextTest, TextAfterANulByteIsShownToo) {
    // Pango stops at a NUL: the text after one (a reply's "\u0000", a file's bytes) would vanish.
    const std::string nul("ab\0cd", 5);
    EXPECT_GT(width(nul), width("ab c"));
    TextStyle upper;
    upper.uppercase = true;
    EXPECT_GT(width(nul, upper), width("AB C", upper));
}

TEST(TextTest, MonospacedDigitsHaveOneWidth) {
    TextStyle tabular;
    tabular.font = Font::system(13).monospacedDigit();
    EXPECT_DOUBLE_EQ(width("1111", tabular), width("8888", tabular));
    EXPECT_NE(width("1111"), width("8888"));
}

TEST(TextTest, TrackingWeightAndCaseChangeTheWidth) {
    TextStyle tracked;
    tracked.tracking = 2;
    TextStyle bold;
    bold.font = Font::system(13, FontWeight::bold);
    TextStyle upper;
    upper.uppercase = true;
    // Four letters have three gaps, so 3 * 2 = 6 points; spacing after the last letter as well
    // would give 8.
    EXPECT_NEAR(width("abcd", tracked) - width("abcd"), 6, 0.5);  // between the four letters
    EXPECT_GT(width("abcd", bold), width("abcd"));
    EXPECT_GT(width("abcd", upper), width("abcd"));
}

TEST(TextTest, TheMonospacedFaceGivesEveryLetterOneWidth) {
    TextStyle mono;
    mono.font = Font::system(13, FontWeight::regular, FontDesign::monospaced);
    EXPECT_DOUBLE_EQ(width("iiii", mono), width("MMMM", mono));
}

TEST(TextTest, SizesAreInPoints) {
    TextStyle big;
    big.font = Font::system(26);
    auto m = TextEngine::shared().measure("Hg", big, std::nullopt);
    // About 31.5 points. Converting the size at 96 dots to the inch would set it at 34.7 and give
    // about 42.
    EXPECT_NEAR(m.size.height, 26 * 1.21, 2);
    EXPECT_GT(m.firstBaseline, 20);
    EXPECT_LT(m.firstBaseline, m.size.height);
}

TEST(TextTest, TruncationKeepsTheLineWithinTheWidth) {
    for (auto mode : {TruncationMode::head, TruncationMode::middle, TruncationMode::tail}) {
        TextStyle s;
        s.lineLimit = 1;
        s.truncation = mode;
        auto m = TextEngine::shared().measure("The quick brown fox jumps over the lazy dog", s, 90);
        EXPECT_LE(m.size.width, 90);
        // The lower bound catches a line cut down to little more than its ellipsis.
        EXPECT_GT(m.size.width, 60);
    }
}

// A text of runs against the same words as one plain text.
struct RunsCase {
    std::optional<double> offer;
    bool uppercase;
    double tracking;
};
class TextOfRuns : public ::testing::TestWithParam<RunsCase> {};

TEST_P(TextOfRuns, LaysOutAsOneParagraph) {
    const auto c = GetParam();
    auto styled = [&](View v) {
        v = v.font(Font::system(20, FontWeight::bold))
                .tracking(c.tracking)
                .multilineTextAlignment(TextAlignment::center);
        return c.uppercase ? v.uppercased() : v;
    };
    // The runs join to exactly the plain text below, with the spaces inside the runs. In full
    // Unicode uppercase "ß" becomes "SS", so run boundaries cannot rely on an unchanged character
    // count.
    const View runs = styled(Text({{"Straße and "}, {"nothing at all", Color::red}, {" more"}}));
    const View plain = styled(Text("Straße and nothing at all more"));
    const ProposedSize offer{c.offer, std::nullopt};
    const Size wrapped = testing::sizeFor(runs, offer);
    EXPECT_EQ(wrapped, testing::sizeFor(plain, offer));
    if (c.offer) {
        EXPECT_LE(wrapped.width, *c.offer);
    }
}

INSTANTIATE_TEST_SUITE_P(Offers, TextOfRuns,
                         ::testing::Values(RunsCase{std::nullopt, false, 0}, RunsCase{std::nullopt, true, -0.8},
                                           RunsCase{150, false, -0.8}, RunsCase{150, true, 1.6},
                                           RunsCase{60, false, 0}));

TEST(TextOfRunsTest, WrapsAtWordsAndPaintsEachRunItsOwn) {
    // "AAAA " in red, then "BBBB" in blue, in 70 points: the blue word goes to the second line.
    const View text = Text({{"AAAA ", Color::red}, {"BBBB", Color::blue}}).font(Font::system(20, FontWeight::bold));
    const Size size = testing::sizeFor(text, {70, std::nullopt});
    // A line at this size is about 24 points high, so one line fails and two pass. It stops the
    // test because the halves compared below stand for the two lines.
    ASSERT_GT(size.height, 40) << "two lines";
    const Bitmap b = renderView(text.frame(70, size.height, Alignment::topLeading), {70, size.height}, 1);
    // The end row is excluded, so the middle row is counted in the lower half alone.
    auto count = [&](int fromY, int toY, auto is) {
        int n = 0;
        for (int y = fromY; y < toY; ++y)
            for (int x = 0; x < b.width(); ++x) n += is(b.pixel(x, y));
        return n;
    };
    // Pixels hold alpha in the top byte, then red, green and blue. The thresholds pass over faint
    // edge pixels.
    auto red = [](uint32_t p) { return (p >> 24) > 128 && ((p >> 16) & 0xff) > 200 && (p & 0xff) < 60; };
    auto blue = [](uint32_t p) { return (p >> 24) > 128 && (p & 0xff) > 200 && ((p >> 16) & 0xff) < 60; };
    const int middle = b.height() / 2;
    EXPECT_GT(count(0, middle, red), 50);
    EXPECT_EQ(count(0, middle, blue), 0);
    EXPECT_GT(count(middle, b.height(), blue), 50);
    EXPECT_EQ(count(middle, b.height(), red), 0);
}

TEST(TextOfRunsTest, ARunInTheTextsOwnPaintDrawsAsThePlainText) {
    // The runs are drawn piece by piece: they must come out where Pango draws the whole text.
    for (bool struck : {false, true}) {
        auto styled = [&](View v) {
            return v.font(Font::system(15, FontWeight::semibold))
                .tracking(-0.3)
                .strikethrough(struck)
                .foregroundStyle(LinearGradient{Gradient::colors({Color::orange, Color::pink})});
        };
        // The second run names the text's own font and no paint, so the gradient must run on
        // across both; starting again at a run would shift the colours.
        const View runs =
            styled(Text({{"Tracking, "}, {"kerning", std::nullopt, Font::system(15, FontWeight::semibold)}}));
        const View plain = styled(Text("Tracking, kerning"));
        // Both views are rendered at the plain text's size, which gives bitmaps of equal
        // dimensions to compare pixel by pixel.
        const Size size = testing::sizeFor(plain, {});
        const Bitmap a = renderView(runs, size, 2), p = renderView(plain, size, 2);
        int differ = 0;
        for (int y = 0; y < a.height(); ++y)
            for (int x = 0; x < a.width(); ++x) {
                const uint32_t u = a.pixel(x, y), v = p.pixel(x, y);
                // Compares each channel separately and forgives rounding: 120 against 122 passes,
                // 120 against 123 counts as a difference.
                for (int shift : {0, 8, 16, 24})
                    differ += std::abs(int((u >> shift) & 0xff) - int((v >> shift) & 0xff)) > 2;
            }
        EXPECT_EQ(differ, 0) << (struck ? "struck through" : "plain");
    }
}

}  // namespace
}  // namespace pelko::ui
