// Turns the scroll deltas of one two-finger gesture into at most one swipe direction. The
// first 6 points fix the gesture's axis for good; a direction fires once the sum passes
// 28 points vertically or 40 points horizontally, and only once per gesture.
#pragma once

#include <optional>

namespace pelko {

struct SwipeTracker {
    enum class Axis { horizontal, vertical };
    enum class Direction { left, right, up, down };

    static constexpr double axisDistance = 6;
    static constexpr double verticalDistance = 28;
    static constexpr double horizontalDistance = 40;

    std::optional<Axis> axis;
    double x = 0;  // summed movement to the right, points
    double y = 0;  // summed movement downwards, points
    bool fired = false;

    // Adds one event's movement; gives the direction when this event completes the swipe.
    std::optional<Direction> move(double right, double down);
    void reset() { *this = SwipeTracker{}; }
    bool operator==(const SwipeTracker&) const = default;
};

}  // namespace pelko
