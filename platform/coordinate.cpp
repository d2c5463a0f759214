/*
 * Computes distances over a spherical Earth with the haversine formula.
 */
#include "platform/coordinate.h"

#include <algorithm>
#include <cmath>

namespace pelko::platform {

double distanceKm(Coordinate a, Coordinate b) {
    constexpr double radius = 6371.0088, toRadians = M_PI / 180;
    double dLat = (b.latitude - a.latitude) * toRadians, dLon = (b.longitude - a.longitude) * toRadians;
    double h = std::sin(dLat / 2) * std::sin(dLat / 2) + std::cos(a.latitude * toRadians) *
                                                             std::cos(b.latitude * toRadians) * std::sin(dLon / 2) *
                                                             std::sin(dLon / 2);
    // Rounding can lift the root just above 1, where asin gives NaN. One degree of latitude alone
    // comes to about 111.195 km.
    return 2 * radius * std::asin(std::min(1.0, std::sqrt(h)));
}

}  // namespace pelko::platform
