/*
 * Adds each event's movement to running sums, fixes the axis from them once, then tests only that
 * axis's sum against its limit.
 */
#include "core/swipe_tracker.h"

#include <algorithm>
#include <cmath>

namespace pelko {

std::optional<SwipeTracker::Direction> SwipeTracker::move(double right, double down) {
    x += right;
    y += down;
    if (!axis) {
        if (std::max(std::abs(x), std::abs(y)) < axisDistance) return std::nullopt;
        // A tie goes to vertical, since sums of 6 and 6 fail the strict comparison.
        axis = std::abs(x) > std::abs(y) ? Axis::horizontal : Axis::vertical;
    }
    if (fired) return std::nullopt;
    std::optional<Direction> direction;
    if (*axis == Axis::vertical) {
        if (y > verticalDistance) direction = Direction::down;
        if (y < -verticalDistance) direction = Direction::up;
    } else {
        if (x > horizontalDistance) direction = Direction::right;
        if (x < -horizontalDistance) direction = Direction::left;
    }
    if (direction) fired = true;
    return direction;
}

}  // namespace pelko
