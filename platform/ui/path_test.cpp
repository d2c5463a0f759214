#include "platform/ui/path.h"

#include <gtest/gtest.h>

#include <cmath>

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

// Half widths past the outline a mitred stroke reaches: a square's corners, a wedge's tip (its
// closing corner) within the limit and past it, curves meeting lines along their tangents, and a
// tip sharper than the limit.
TEST(PathTest, AMiterReachesAsFarAsTheSharpestCornerWithinTheLimit) {
    Path square, wedge, rounded, spike;
    square.addRect({0, 0, 10, 10});
    wedge.move({6, 22});
    wedge.line({0, 0});
    wedge.line({12, 0});
    wedge.close();
    rounded.addRoundedRect({0, 0, 20, 10}, 4, false);
    spike.move({0, 0});
    spike.line({100, 1});
    spike.line({0, 2});
    struct Case {
        const Path& path;
        double limit, reach;
    } cases[] = {{square, 10, std::sqrt(2.0)},
                 {wedge, 10, std::hypot(22, 6) / 6},
                 {wedge, 3, 1 / std::sin(std::atan(22.0 / 6) / 2)},  // the tip bevelled, the wide corners left
                 {rounded, 10, 1},
                 {spike, 10, 1}};
    for (const auto& c : cases) EXPECT_NEAR(c.path.miterReach(c.limit), c.reach, 1e-6);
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
