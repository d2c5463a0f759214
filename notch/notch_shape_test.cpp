/*
 * Checks the geometry of the notch's parts in numbers, where the picture tests compare whole
 * drawings. Outlines are compared element by element, and layouts by the size a view takes for an
 * offer or by the frames it draws, listed in drawing order. The glass tests read single pixels
 * instead, because what matters there is whether a background was drawn at all.
 */
#include "notch/notch_shape.h"

#include <gtest/gtest.h>

#include "notch/glass.h"
#include "notch/resting_handle.h"
#include "notch/status_widgets.h"
#include "notch/wings.h"
#include "platform/ui/offscreen_host.h"
#include "platform/ui/testing/picture_test.h"

namespace pelko {
namespace {

using namespace ui;
using ui::testing::drawnFrames;
using ui::testing::sizeFor;
using Op = Path::Op;

TEST(NotchShapeTest, OutlineRunsThroughTheFlaresAndTheBottomCorners) {
    // A closed notch 200 + 12 wide and 32 high: flares of 6, bottom radius 12.
    Path p = NotchShape(6, 12).path({0, 0, 212, 32});
    // A quad lists its end point first and its control point second. The left side ends at 32 - 12
    // = 20, and the bottom edge runs from 6 + 12 = 18 to 212 - 18 = 194.
    const std::vector<Path::Element> expected = {
        {Op::move, {0, 0}},
        {Op::quad, {6, 6}, {6, 0}},
        {Op::line, {6, 20}},
        {Op::quad, {18, 32}, {6, 32}},
        {Op::line, {194, 32}},
        {Op::quad, {206, 20}, {206, 32}},
        {Op::line, {206, 6}},
        {Op::quad, {212, 0}, {206, 0}},
        {Op::close, {}},
    };
    EXPECT_EQ(p.elements(), expected);
}

// The curves remain in the path but shrink to points, so every end point must be one of the
// rectangle's four corners.
TEST(NotchShapeTest, ZeroRadiiGiveThePlainRectangle) {
    Path p = NotchShape(0, 0).path({10, 0, 100, 30});
    for (const auto& e : p.elements()) {
        // Closing carries no point of its own to compare.
        if (e.op == Op::close) continue;
        EXPECT_TRUE((e.p.x == 10 || e.p.x == 110) && (e.p.y == 0 || e.p.y == 30)) << e.p.x << "," << e.p.y;
    }
    // With t = 0 the sides start straight at the top corners.
    Path q = NotchShape(0, 8).path({0, 0, 100, 30});
    // Element 2 is the left side's line, after the move and the first flare; it ends at 30 - 8 =
    // 22.
    EXPECT_EQ(q.elements()[2].p, (Point{0, 22}));
}

TEST(NotchShapeTest, FloatingIsARoundedRectangleCappedAtHalfTheHeight) {
    // The radius is min(40 × 0.5, 100) = 20. The top radius of 14 plays no part in the floating
    // form.
    Path stadium = NotchShape(14, 100, true).path({0, 0, 300, 40});
    Path capped = RoundedRectangle(20).path({0, 0, 300, 40});
    EXPECT_EQ(stadium.elements(), capped.elements());
    EXPECT_EQ(stadium.bounds(), (Rect{0, 0, 300, 40}));
    // With a bottom radius of 0 the path starts exactly at the corner, whatever the top radius is.
    Path square = NotchShape(6, 0, true).path({0, 0, 300, 40});
    EXPECT_EQ(square.elements().front().p, (Point{0, 0}));
}

TEST(NotchShapeTest, RadiiAreTheAnimatableDataAndFloatingStays) {
    Shape s = NotchShape(6, 12, true);
    EXPECT_EQ(s.animatableData(), (std::vector<double>{6, 12}));
    Shape next = s.withAnimatableData({14, 32});
    // The cast shows that the new shape is still a NotchShape, not merely something with the same
    // data.
    auto* moved = dynamic_cast<const NotchShape*>(next.impl());
    ASSERT_NE(moved, nullptr);
    EXPECT_EQ(moved->topRadius, 14);
    EXPECT_EQ(moved->bottomRadius, 32);
    EXPECT_TRUE(moved->floating);
}

TEST(WingsTest, WidthIsTwoWingsAndTheHousingWhateverTheContent) {
    // The result is 180 + 2 × 40 = 260: neither the long text nor the offer of 500 widens it,
    // while the height is taken from the offer.
    View w = Wings(180, 40, Text("A much longer text than fits").lineLimit(1), View(ui::Color::red).frame(10, 10));
    EXPECT_EQ(sizeFor(w, {500, 32}), (Size{260, 32}));
    EXPECT_EQ(sizeFor(Wings(0, 30, EmptyView(), EmptyView()), {500, 20}), (Size{60, 20}));
    // Each 10 × 10 square is centred in its wing: (40 - 10) / 2 = 15 across and (32 - 10) / 2 = 11
    // down. The right wing starts at 40 + 180 = 220, which puts its square at 235.
    auto f = drawnFrames(Wings(180, 40, View(ui::Color::red).frame(10, 10), View(ui::Color::red).frame(10, 10)), {260, 32});
    ASSERT_EQ(f.size(), 3u);  // the housing's column is a clear colour
    EXPECT_EQ(f[0], (Rect{15, 11, 10, 10}));
    EXPECT_EQ(f[1], (Rect{40, 0, 180, 32}));
    EXPECT_EQ(f[2], (Rect{235, 11, 10, 10}));
}

// The offers are none at all, one too small, one far too large and an infinite one.
TEST(RestingHandleTest, MeasuresSixtyFourBySixWhateverItIsOffered) {
    for (ProposedSize offer : {ProposedSize{}, ProposedSize{10, 1}, ProposedSize{1000, 1000}, ProposedSize::infinite()})
        EXPECT_EQ(sizeFor(RestingHandle(), offer), (Size{64, 6}));
}

// Everything that could ask for glass is set: a tint, isOn false and an environment that says the
// button lies on glass. The pixel must still be the same in both drawings.
TEST(GlassTest, WithoutTheMaterialButtonsKeepTheirFallbackEvenOnGlass) {
    View button = Text("Snooze").padding(8).modifier(glassBackground(Capsule(), ui::Color::blue, ui::Color::blue, false));
    EnvironmentValues onGlass;
    onGlass.onGlass = true;
    Bitmap plain = renderView(button, {80, 40}, 1);
    Bitmap glass = renderView(button, {80, 40}, 1, onGlass);
    EXPECT_EQ(plain.pixel(12, 20), glass.pixel(12, 20));
    // The shift leaves the top byte, which holds the alpha; 255 is opaque.
    EXPECT_EQ(plain.pixel(12, 20) >> 24, 255u);  // the fallback fill is there although isOn is false
}

TEST(GlassTest, PanelGlassOffLeavesThePanelAsItDraws) {
    View panel = View(ui::Color::red).frame(20, 10);
    // The modifier goes on before the outer frame here and after it in the next line. The panel is
    // centred and covers x 10 to 30 and y 5 to 15, so the pixel at (2, 2) lies outside it: empty
    // when off, black when the fallback fills the whole 40 × 20.
    Bitmap off = renderView(panel.modifier(PanelGlass{false, Rectangle()}).frame(40, 20), {40, 20}, 1);
    Bitmap on = renderView(panel.frame(40, 20).modifier(PanelGlass{true, Rectangle()}), {40, 20}, 1);
    EXPECT_EQ(off.pixel(2, 2), 0u);            // nothing added around the content
    EXPECT_EQ(on.pixel(2, 2), 0xff000000u);    // the black fallback behind it
}

// An empty level means that none is to be shown.
struct HeadphonesCase {
    HeadphonesState h;
    std::optional<int> level;
};
class ShownLevelTest : public ::testing::TestWithParam<HeadphonesCase> {};
TEST_P(ShownLevelTest, PicksTheSingleLevelOrTheLowerBud) { EXPECT_EQ(shownLevel(GetParam().h), GetParam().level); }
// With both buds known the lower one counts, 12 of 40 and 12; with one known it stands alone, and
// a missing bud is never taken as 0.
INSTANTIATE_TEST_SUITE_P(Levels, ShownLevelTest,
                         ::testing::Values(HeadphonesCase{{"airpodsmax", 64, std::nullopt, std::nullopt}, 64},
                                           HeadphonesCase{{"airpods", std::nullopt, 40, 12}, 12},
                                           HeadphonesCase{{"airpods", std::nullopt, std::nullopt, 55}, 55},
                                           HeadphonesCase{{"airpods", std::nullopt, 30, std::nullopt}, 30},
                                           HeadphonesCase{{"airpods", std::nullopt, std::nullopt, std::nullopt}, std::nullopt}));

// Frame 0 is the track and frame 1 the filled part. 0.25 of 56 gives 14, while 1.3 and -0.2 stop
// at 56 and 0. The fill starts at the track's left edge even when it is empty.
TEST(LevelBarTest, LevelIsTheClampedShareOfTheWidth) {
    for (auto [value, width] : std::vector<std::pair<double, double>>{{0.5, 28}, {1.3, 56}, {-0.2, 0}, {0.25, 14}}) {
        auto f = drawnFrames(LevelBar(value, ui::Color::white).frame(56, 6), {56, 6});
        ASSERT_EQ(f.size(), 2u);
        EXPECT_EQ(f[0].width(), 56);
        EXPECT_DOUBLE_EQ(f[1].width(), width) << value;
        EXPECT_EQ(f[1].minX(), f[0].minX());
    }
}

// The width is 19 × percent / 100, so 50 gives 9.5. 5 percent would give 0.95 and is raised to 2,
// the same as 0. The charge lies 2 points inside the 25 × 12 outline, and the small piece at the
// end is drawn last.
TEST(BatteryGlyphTest, ChargeIsNineteenPointsFullAndNeverBelowTwo) {
    for (auto [percent, width] : std::vector<std::pair<int, double>>{{100, 19}, {50, 9.5}, {0, 2}, {5, 2}}) {
        auto f = drawnFrames(BatteryGlyph(percent, false), {100, 100});
        ASSERT_GE(f.size(), 3u);
        EXPECT_EQ(f[0].size, (Size{25, 12}));
        EXPECT_DOUBLE_EQ(f[1].width(), width) << percent;
        EXPECT_EQ(f[1].height(), 8);
        EXPECT_EQ(f[1].minX() - f[0].minX(), 2);
        EXPECT_EQ(f.back().size, (Size{1.5, 4}));
    }
    // The outline's 25 and the end piece's 1.5 leave 1 point between them. Charging does not
    // change the size.
    EXPECT_EQ(sizeFor(BatteryGlyph(50, true), {}), (Size{27.5, 12}));
}

// The large offer does not stretch it.
TEST(BatteryRingTest, IsTwentyPointsSquare) { EXPECT_EQ(sizeFor(BatteryRing(64, true), {300, 300}), (Size{20, 20})); }

}  // namespace
}  // namespace pelko
