#include "platform/ui/path.h"

#include <gtest/gtest.h>

#include "platform/ui/shape.h"

namespace pelko::ui {
namespace {

TEST(PathTest, QuadraticCurvesKeepTheirControlPoints) {
    Path p;
    p.move({0, 0});
    p.quad({4, 4}, {4, 0});
    ASSERT_EQ(p.elements().size(), 2u);
    EXPECT_EQ(p.elements()[1].op, Path::Op::quad);
    EXPECT_EQ(p.elements()[1].c1, (Point{4, 0}));
}

TEST(PathTest, TrimKeepsTheWantedStretchOfLength) {
    Path p;
    p.move({0, 0});
    p.line({10, 0});
    p.line({10, 10});
    Path half = p.trimmed(0, 0.5);
    Rect b = half.bounds();
    EXPECT_NEAR(b.width(), 10, 1e-9);
    EXPECT_NEAR(b.height(), 0, 1e-9);
    EXPECT_TRUE(p.trimmed(0.5, 0.5).empty());
}

TEST(PathTest, ContinuousCornersReachFurtherThanTheirRadius) {
    Path p;
    p.addRoundedRect({0, 0, 100, 40}, 8, true);
    // The smooth corner starts 1.53 radii from the corner along the edge.
    EXPECT_NEAR(p.elements()[0].p.x, 8 * 1.52866471, 1e-6);
    EXPECT_EQ(p.bounds(), (Rect{0, 0, 100, 40}));
}

TEST(PathTest, CornersTooLargeForTheSmoothCurveBecomeArcs) {
    Path p;
    p.addRoundedRect({0, 0, 64, 6}, 3, true);  // a capsule
    EXPECT_NEAR(p.elements()[0].p.x, 3, 1e-9);
    EXPECT_EQ(p.bounds(), (Rect{0, 0, 64, 6}));
}

TEST(PathTest, ShapesForwardTheirAnimatableData) {
    Shape r = RoundedRectangle(6);
    EXPECT_EQ(r.animatableData(), (std::vector<double>{6, 6, 6, 6}));
    Shape moved = r.withAnimatableData({2, 2, 2, 2});
    EXPECT_EQ(moved.animatableData(), (std::vector<double>{2, 2, 2, 2}));
    EXPECT_EQ(r.trim(0, 0.5).animatableData(), (std::vector<double>{6, 6, 6, 6, 0, 0.5}));
}

}  // namespace
}  // namespace pelko::ui
