// The plain SVG reader: path data command by command (against the outlines written out by
// hand), arcs against the circles they lie on, malformed data stopping where it breaks,
// documents past the plain kind declined, and every icon the symbols name read and drawn as
// librsvg draws it.
#include "platform/ui/svg_icon.h"

#include <cairo.h>
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <set>
#include <sstream>

#include "platform/ui/loaded_svg_renderer.h"
#include "platform/ui/symbols.h"

namespace pelko::ui {
namespace {

using Op = Path::Op;
using E = Path::Element;

E mv(double x, double y) {
    return {Op::move, {x, y}};
}
E ln(double x, double y) {
    return {Op::line, {x, y}};
}
E cu(double x1, double y1, double x2, double y2, double x, double y) {
    return {Op::cubic, {x, y}, {x1, y1}, {x2, y2}};
}
E qu(double x1, double y1, double x, double y) {
    return {Op::quad, {x, y}, {x1, y1}};
}
E cl() {
    return {Op::close, {}};
}

struct PathCase {
    const char* d;
    std::vector<E> elements;
    std::optional<size_t> errorAt;
};

class PathDataTest : public ::testing::TestWithParam<PathCase> {};

TEST_P(PathDataTest, GivesTheOutline) {
    const auto& c = GetParam();
    PathData data = parsePathData(c.d);
    EXPECT_EQ(data.errorAt, c.errorAt) << c.d;
    ASSERT_EQ(data.path.elements().size(), c.elements.size()) << c.d;
    for (size_t i = 0; i < c.elements.size(); ++i) {
        const E &got = data.path.elements()[i], &want = c.elements[i];
        EXPECT_EQ(got.op, want.op) << c.d << " #" << i;
        for (auto [g, w] : {std::pair{got.p, want.p}, {got.c1, want.c1}, {got.c2, want.c2}}) {
            EXPECT_NEAR(g.x, w.x, 1e-9) << c.d << " #" << i;
            EXPECT_NEAR(g.y, w.y, 1e-9) << c.d << " #" << i;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Commands, PathDataTest,
    ::testing::Values(
        PathCase{"", {}, std::nullopt}, PathCase{"  ", {}, std::nullopt},
        // Moves, lines, both kinds; pairs after a move are lines of the same kind.
        PathCase{"M1 2L3 4", {mv(1, 2), ln(3, 4)}, std::nullopt},
        PathCase{"M1 2 3 4 5 6", {mv(1, 2), ln(3, 4), ln(5, 6)}, std::nullopt},
        PathCase{"m1 2 3 4l1 1", {mv(1, 2), ln(4, 6), ln(5, 7)}, std::nullopt},
        PathCase{"M1 1h2v3H0V-1", {mv(1, 1), ln(3, 1), ln(3, 4), ln(0, 4), ln(0, -1)}, std::nullopt},
        PathCase{"M1 1h1 1 1", {mv(1, 1), ln(2, 1), ln(3, 1), ln(4, 1)}, std::nullopt},
        // Numbers as the grammar packs them.
        PathCase{"M.5.5l-1-1", {mv(.5, .5), ln(-.5, -.5)}, std::nullopt},
        PathCase{"M1e1,2E-1L+3 -.5e1", {mv(10, .2), ln(3, -5)}, std::nullopt},
        PathCase{"M 1 , 2 L 3,4 , 5,6", {mv(1, 2), ln(3, 4), ln(5, 6)}, std::nullopt},
        // A close returns to the outline's start; what follows starts there.
        PathCase{"M1 1L3 1 3 3zl1 0", {mv(1, 1), ln(3, 1), ln(3, 3), cl(), mv(1, 1), ln(2, 1)}, std::nullopt},
        PathCase{
            "M1 1L2 2ZM5 5l1 1Zm1 0", {mv(1, 1), ln(2, 2), cl(), mv(5, 5), ln(6, 6), cl(), mv(6, 5)}, std::nullopt},
        // Curves; the smooth ones mirror the last control point, or start at the current one.
        PathCase{"M0 0C1 1 2 1 3 0S5 -1 6 0", {mv(0, 0), cu(1, 1, 2, 1, 3, 0), cu(4, -1, 5, -1, 6, 0)}, std::nullopt},
        PathCase{"M0 0c1 1 2 1 3 0s2 -1 3 0", {mv(0, 0), cu(1, 1, 2, 1, 3, 0), cu(4, -1, 5, -1, 6, 0)}, std::nullopt},
        PathCase{"M0 0S1 1 2 0", {mv(0, 0), cu(0, 0, 1, 1, 2, 0)}, std::nullopt},
        PathCase{"M0 0L1 0S2 1 3 0", {mv(0, 0), ln(1, 0), cu(1, 0, 2, 1, 3, 0)}, std::nullopt},
        PathCase{"M0 0Q1 1 2 0T4 0t2 0", {mv(0, 0), qu(1, 1, 2, 0), qu(3, -1, 4, 0), qu(5, 1, 6, 0)}, std::nullopt},
        PathCase{"M0 0q1 1 2 0", {mv(0, 0), qu(1, 1, 2, 0)}, std::nullopt},
        PathCase{"M0 0T2 0", {mv(0, 0), qu(0, 0, 2, 0)}, std::nullopt},
        PathCase{"M0 0C1 1 2 1 3 0T5 0", {mv(0, 0), cu(1, 1, 2, 1, 3, 0), qu(3, 0, 5, 0)}, std::nullopt},
        // Arcs that draw nothing, or a line.
        PathCase{"M1 1A2 2 0 0 1 1 1", {mv(1, 1)}, std::nullopt},
        PathCase{"M1 1A0 2 0 0 1 3 3", {mv(1, 1), ln(3, 3)}, std::nullopt},
        // Malformed data: what came before the fault stays.
        PathCase{"L1 2", {}, 0}, PathCase{"M1 2 3", {mv(1, 2)}, 5}, PathCase{"M1 2L", {mv(1, 2)}, 5},
        PathCase{"M1 2X3 4", {mv(1, 2)}, 4}, PathCase{"M1 2L3 4,", {mv(1, 2), ln(3, 4)}, 9}, PathCase{"M1,,2", {}, 1},
        PathCase{"M1 2z3", {mv(1, 2), cl()}, 5}, PathCase{"M0 0A1 1 0 2 1 3 3", {mv(0, 0)}, 5},
        PathCase{"M1 2L1e999 0", {mv(1, 2)}, 5}, PathCase{"M1 2Linf 0", {mv(1, 2)}, 5}, PathCase{"M- 1", {}, 1},
        PathCase{"M1 2l1e308 0 1e308 0", {mv(1, 2), ln(1e308, 2)}, 13}));

// Where the arc's curves lie: on their circle (or ellipse, in its own axes), never more than a
// quarter turn each, through the point halfway along.
struct ArcCase {
    const char* d;
    Point centre;
    double rx, ry, rotation;
    size_t curves;
    Point halfway;
};

class ArcTest : public ::testing::TestWithParam<ArcCase> {};

Point onCurve(Point p0, const E& e, double t) {
    const double u = 1 - t;
    return {u * u * u * p0.x + 3 * u * u * t * e.c1.x + 3 * u * t * t * e.c2.x + t * t * t * e.p.x,
            u * u * u * p0.y + 3 * u * u * t * e.c1.y + 3 * u * t * t * e.c2.y + t * t * t * e.p.y};
}

TEST_P(ArcTest, FollowsItsEllipse) {
    const auto& c = GetParam();
    PathData data = parsePathData(c.d);
    ASSERT_FALSE(data.errorAt) << c.d;
    const auto& els = data.path.elements();
    ASSERT_EQ(els.size(), c.curves + 1) << c.d;
    const double phi = c.rotation * M_PI / 180;
    auto radial = [&](Point p) {  // 1 on the ellipse
        const double dx = p.x - c.centre.x, dy = p.y - c.centre.y;
        const double u = std::cos(phi) * dx + std::sin(phi) * dy, v = -std::sin(phi) * dx + std::cos(phi) * dy;
        return std::hypot(u / c.rx, v / c.ry);
    };
    Point from = els[0].p;
    std::vector<Point> samples;
    for (size_t i = 1; i < els.size(); ++i) {
        ASSERT_EQ(els[i].op, Op::cubic) << c.d;
        for (double t : {0.0, 0.25, 0.5, 0.75, 1.0}) {
            Point p = onCurve(from, els[i], t);
            EXPECT_NEAR(radial(p), 1.0, 3e-4) << c.d << " curve " << i << " at " << t;
            samples.push_back(p);
        }
        from = els[i].p;
    }
    // The halfway point: the middle sample of the middle curve, or the join of the two middle ones.
    Point mid = c.curves % 2 ? onCurve(els[c.curves / 2].p, els[c.curves / 2 + 1], 0.5) : els[c.curves / 2].p;
    EXPECT_NEAR(mid.x, c.halfway.x, 1e-3) << c.d;
    EXPECT_NEAR(mid.y, c.halfway.y, 1e-3) << c.d;
}

INSTANTIATE_TEST_SUITE_P(Flags, ArcTest,
                         ::testing::Values(
                             // A half circle from (0,0) to (2,0): the sweep flag picks the side (y grows downwards).
                             ArcCase{"M0 0A1 1 0 0 1 2 0", {1, 0}, 1, 1, 0, 2, {1, -1}},
                             ArcCase{"M0 0A1 1 0 0 0 2 0", {1, 0}, 1, 1, 0, 2, {1, 1}},
                             // A quarter of a circle of radius 2: the small arc, or the large one round the other side.
                             ArcCase{"M0 0a2 2 0 0 1 2 2", {0, 2}, 2, 2, 0, 1, {std::sqrt(2.0), 2 - std::sqrt(2.0)}},
                             ArcCase{"M0 0a2 2 0 1 0 2 2", {0, 2}, 2, 2, 0, 3, {-std::sqrt(2.0), 2 + std::sqrt(2.0)}},
                             ArcCase{"M0 0a2 2 0 0 0 2 2", {2, 0}, 2, 2, 0, 1, {2 - std::sqrt(2.0), std::sqrt(2.0)}},
                             ArcCase{"M0 0a2 2 0 1 1 2 2", {2, 0}, 2, 2, 0, 3, {2 + std::sqrt(2.0), -std::sqrt(2.0)}},
                             // Radii too small grow to join the points; negative radii count as positive.
                             ArcCase{"M0 0A.1 .1 0 0 1 4 0", {2, 0}, 2, 2, 0, 2, {2, -2}},
                             ArcCase{"M0 0A-1 -1 0 0 1 2 0", {1, 0}, 1, 1, 0, 2, {1, -1}},
                             // Flags packed against the numbers, as icon files write them.
                             ArcCase{"M0 0a1 1 0 012 0", {1, 0}, 1, 1, 0, 2, {1, -1}},
                             // An ellipse twice as wide, and the same turned a quarter.
                             ArcCase{"M0 0A2 1 0 0 1 4 0", {2, 0}, 2, 1, 0, 2, {2, -1}},
                             ArcCase{"M0 0A2 1 90 0 1 0 4", {0, 2}, 2, 1, 90, 2, {1, 2}},
                             // Repeated: a whole circle as two half arcs after one command.
                             ArcCase{"M0 0A1 1 0 0 1 2 0 1 1 0 0 1 0 0", {1, 0}, 1, 1, 0, 4, {2, 0}}));

std::optional<SvgIcon> icon(const std::string& body, std::string& declined) {
    return SvgIcon::parse(
        "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"16\" height=\"16\" viewBox=\"0 0 16 16\">" + body + "</svg>",
        declined);
}

TEST(SvgIconTest, DeclinesWhatIsNotAPlainIcon) {
    for (const char* doc : {"<svg viewBox=\"0 0 16 16\"><g><path d=\"M0 0h1v1z\"/></g></svg>",
                            "<svg viewBox=\"0 0 16 16\"><path d=\"M0 0h1v1z\" stroke=\"red\"/></svg>",
                            "<svg viewBox=\"0 0 16 16\"><path d=\"M0 0h1v1z\" fill=\"#ff0000\"/></svg>",
                            "<svg viewBox=\"0 0 16 16\"><path style=\"fill:red\" d=\"M0 0h1v1z\"/></svg>",
                            "<svg viewBox=\"0 0 16 16\"><ellipse cx=\"1\" cy=\"1\" rx=\"1\" ry=\"2\"/></svg>",
                            "<svg viewBox=\"0 0 16 16\"><path d=\"M0 0h1v1z\" transform=\"skewX(3)\"/></svg>",
                            "<svg viewBox=\"0 0 16 16\"><rect width=\"1em\" height=\"2\"/></svg>",
                            "<svg viewBox=\"0 0 16 16\"><path d=\"M0 0h1v\"/></svg>",
                            "<svg viewBox=\"0 0 16 16\"><path d=\"M0 0&#x68;1\"/></svg>",
                            "<svg viewBox=\"0 0 16 16\">text<path d=\"M0 0h1v1z\"/></svg>",
                            "<svg viewBox=\"0 0 16 16\"><path d=\"M0 0h1v1z\"></svg>",
                            "<svg viewBox=\"0 0 16 16\" preserveAspectRatio=\"none\"></svg>",
                            "<svg viewBox=\"0 0 0 16\"></svg>",
                            "<svg width=\"50%\" height=\"16\"></svg>",
                            "<!DOCTYPE svg [<!ENTITY a \"b\">]><svg viewBox=\"0 0 16 16\"></svg>",
                            "<svg viewBox=\"0 0 16 16\"><path d=\"M0 0h1v1z\" d=\"M1 1h1\"/></svg>",
                            "<svg viewBox=\"0 0 16 16\"><path d=\"M0 0h1v1z\"/></svg><path d=\"M0 0\"/>",
                            "<html/>",
                            "",
                            "<svg"}) {
        std::string declined;
        EXPECT_FALSE(SvgIcon::parse(doc, declined)) << doc;
        EXPECT_FALSE(declined.empty()) << doc;
    }
}

TEST(SvgIconTest, ReadsShapesTheirRulesAndTransforms) {
    std::string declined;
    auto read = SvgIcon::parse(
        "<?xml version=\"1.0\"?>\n<!-- an icon -->\n<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"32\" "
        "height=\"32\" fill=\"currentColor\" class=\"bi\" viewBox=\"0 0 16 8\">\n"
        "  <path fill-rule=\"evenodd\" d=\"M0 0h2v2H0z\"/>\n  <rect width=\"4\" height=\"2\" x=\"1\" y=\"1\" "
        "rx=\"1\"/>\n"
        "  <circle cx=\"8\" cy=\"4\" r=\"2\"></circle>\n"
        "  <rect width=\"4\" height=\"12\" rx=\"1\" transform=\"matrix(1 0 0 -1 6 15)\"/>\n"
        "  <rect width=\"0\" height=\"3\"/>\n</svg>\n",
        declined);
    ASSERT_TRUE(read) << declined;
    EXPECT_EQ(read->viewBox(), Rect(0, 0, 16, 8));
    ASSERT_EQ(read->shapes().size(), 4u);
    EXPECT_EQ(read->shapes()[0].rule, FillRule::evenOdd);
    EXPECT_EQ(read->shapes()[1].rule, FillRule::nonZero);
    EXPECT_EQ(read->shapes()[1].path.bounds(), Rect(1, 1, 4, 2));
    // The radius is the lesser of the two half sides.
    EXPECT_EQ(read->shapes()[1].path.elements()[0].p, (Point{2, 1}));
    const Rect circle = read->shapes()[2].path.bounds();
    EXPECT_NEAR(circle.minX(), 6, 1e-9);
    EXPECT_NEAR(circle.maxY(), 6, 1e-9);
    // Flipped upside down: from 15 up to 3.
    const Rect flipped = read->shapes()[3].path.bounds();
    EXPECT_NEAR(flipped.minY(), 3, 1e-9);
    EXPECT_NEAR(flipped.maxY(), 15, 1e-9);
    EXPECT_NEAR(flipped.minX(), 6, 1e-9);

    // No viewBox: the size in pixels is the box.
    auto sized = SvgIcon::parse("<svg width=\"24px\" height=\"12\"/>", declined);
    ASSERT_TRUE(sized);
    EXPECT_EQ(sized->viewBox(), Rect(0, 0, 24, 12));
    auto turned = icon("<path d=\"M0 0h2v1H0z\" transform=\"translate(4 4) rotate(90) scale(2)\"/>", declined);
    ASSERT_TRUE(turned);
    const Rect r = turned->shapes()[0].path.bounds();
    EXPECT_NEAR(r.minX(), 2, 1e-9);
    EXPECT_NEAR(r.maxX(), 4, 1e-9);
    EXPECT_NEAR(r.maxY(), 8, 1e-9);
}

// A mask of the icon drawn into a square of px pixels with a margin, by the reader or by librsvg.
std::vector<uint8_t> mask(const std::string& file, int px, bool plain) {
    const int side = px + 4;
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_A8, side, side);
    cairo_t* cr = cairo_create(surface);
    const Rect viewport(2, 2, px, px);
    std::string error;
    if (plain) {
        std::ifstream in(file);
        std::stringstream text;
        text << in.rdbuf();
        auto read = SvgIcon::parse(text.str(), error);
        if (read) read->draw(cr, viewport);
    } else {
        EXPECT_TRUE(drawSvgFile(cr, file, viewport, error)) << error;
    }
    cairo_destroy(cr);
    cairo_surface_flush(surface);
    std::vector<uint8_t> out;
    const unsigned char* data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    for (int y = 0; y < side; ++y) out.insert(out.end(), data + y * stride, data + y * stride + side);
    cairo_surface_destroy(surface);
    return out;
}

// Every icon the symbols name is a plain one, drawn as librsvg draws it (today to the pixel;
// a step of rounding in an edge's coverage is let pass).
TEST(SvgIconTest, EverySymbolsIconReadsAndDrawsAsLibrsvgDoes) {
    std::set<std::string_view> files;
    for (const auto& [name, file] : symbolTable()) files.insert(file);
    files.insert({"circle-fill", "dice-1", "align-top", "align-bottom"});  // the set's rect, circle and transform
    int worst = 0;
    for (std::string_view file : files) {
        const std::string path = "/usr/share/bootstrap-icons/svg/" + std::string(file) + ".svg";
        std::ifstream in(path);
        std::stringstream text;
        text << in.rdbuf();
        std::string declined;
        EXPECT_TRUE(SvgIcon::parse(text.str(), declined)) << path << ": " << declined;
        // 68 and 136: the four times finer drawing in which heavier weights look for openings.
        for (int px : {11, 16, 17, 24, 34, 64, 68, 136}) {
            auto own = mask(path, px, true), theirs = mask(path, px, false);
            ASSERT_EQ(own.size(), theirs.size());
            for (size_t i = 0; i < own.size(); ++i) worst = std::max(worst, std::abs(int(own[i]) - int(theirs[i])));
        }
    }
    EXPECT_LE(worst, 1);
}

}  // namespace
}  // namespace pelko::ui
