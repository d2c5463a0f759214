// A point on the Earth in degrees (north and east positive).
#pragma once

namespace pelko::platform {

struct Coordinate {
    double latitude = 0;
    double longitude = 0;
    bool operator==(const Coordinate&) const = default;
};

// The great-circle distance between two points, in kilometres.
double distanceKm(Coordinate a, Coordinate b);

}  // namespace pelko::platform
