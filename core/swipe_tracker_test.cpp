/*
 * Feeds lists of movements to a tracker and compares every returned direction, then the axis left
 * at the end. A table drives one parameterised test, with sums landing on and just past the
 * limits. A separate test covers reuse after a reset.
 */
#include "core/swipe_tracker.h"

#include <gtest/gtest.h>

#include <vector>

namespace pelko {
namespace {

using Axis = SwipeTracker::Axis;
using Direction = SwipeTracker::Direction;
using Moves = std::vector<std::pair<double, double>>;

struct SwipeCase {
    // Becomes the suffix of the test's name, so gtest needs it unique and made of letters, digits
    // or underscores.
    const char* name;
    Moves moves;
    std::vector<std::optional<Direction>> given;  // one per move
    std::optional<Axis> axis;
};

class SwipeTrackerCases : public ::testing::TestWithParam<SwipeCase> {};

TEST_P(SwipeTrackerCases, GivesTheDirections) {
    const auto& c = GetParam();
    SwipeTracker tracker;
    std::vector<std::optional<Direction>> given;
    for (auto [right, down] : c.moves) given.push_back(tracker.move(right, down));
    EXPECT_EQ(given, c.given);
    // Tells apart cases that give no direction at all, such as no axis yet and a horizontal axis
    // with a large vertical sum.
    EXPECT_EQ(tracker.axis, c.axis);
}

const auto none = std::optional<Direction>{};

// DiagonalStaysVertical sums to (2, 5), (4, 7), (104, 7), then (104, 29): the second move fixes
// the axis and 29 passes 28.
INSTANTIATE_TEST_SUITE_P(
    Gestures, SwipeTrackerCases,
    ::testing::Values(
        SwipeCase{"BelowSixPointsNoAxis", {{3, -3}, {2, 2}}, {none, none}, std::nullopt},
        SwipeCase{"EqualSumsAreVertical", {{6, 6}}, {none}, Axis::vertical},
        SwipeCase{"TheFixingEventFires", {{0, 30}}, {Direction::down}, Axis::vertical},
        SwipeCase{"ExactlyTwentyEightDoesNotFire", {{0, 14}, {0, 14}, {0, 0.5}}, {none, none, Direction::down},
                  Axis::vertical},
        SwipeCase{"UpBeyondTwentyEight", {{0, -20}, {0, -8}, {0, -1}}, {none, none, Direction::up}, Axis::vertical},
        SwipeCase{"ExactlyFortyDoesNotFire", {{-20, 0}, {-20, 0}, {-0.5, 0}}, {none, none, Direction::left},
                  Axis::horizontal},
        SwipeCase{"RightBeyondForty", {{41, 0}}, {Direction::right}, Axis::horizontal},
        // The first 6 points lean vertical: sideways travel afterwards never counts.
        SwipeCase{"DiagonalStaysVertical", {{2, 5}, {2, 2}, {100, 0}, {0, 22}}, {none, none, none, Direction::down},
                  Axis::vertical},
        SwipeCase{"OneDirectionPerGesture", {{-50, 0}, {-50, 0}, {100, 0}}, {Direction::left, none, none},
                  Axis::horizontal},
        SwipeCase{"ALargeVerticalSumWithAHorizontalAxis", {{10, 0}, {0, 100}}, {none, none}, Axis::horizontal}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SwipeTrackerTest, ResetStartsANewGesture) {
    SwipeTracker tracker;
    EXPECT_EQ(tracker.move(-50, 0), Direction::left);
    EXPECT_EQ(tracker.move(-50, 0), std::nullopt);
    tracker.reset();
    // Equality covers all four fields, so a leftover sum, axis or fired flag would fail here.
    EXPECT_EQ(tracker, SwipeTracker{});
    EXPECT_EQ(tracker.move(-50, 0), Direction::left);
}

}  // namespace
}  // namespace pelko
