// Forward geocoding: a typed address or place name becomes places with their coordinates.
// The program installs the Linux form (platform/linux/nominatim_geocoder.h); without it every
// search fails. Answers arrive on the run loop, never within geocode().
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/coordinate.h"

namespace pelko::platform {

// One place found: the town or city it lies in, its own name, where it is and its time zone,
// each when known.
struct Placemark {
    std::optional<std::string> locality;
    std::optional<std::string> name;
    std::optional<Coordinate> location;
    std::optional<std::string> timeZone;     // a zone identifier ("Europe/Oslo")
    std::optional<std::string> countryCode;  // ISO 3166, upper case ("NO")
    bool operator==(const Placemark&) const = default;
};

struct GeocodeResult {
    std::vector<Placemark> placemarks;  // best first; empty when nothing matched
    std::optional<std::string> error;   // set when the search itself failed
};

class Geocoder {
public:
    using Completion = std::function<void(GeocodeResult)>;

    virtual ~Geocoder() = default;
    virtual void geocode(const std::string& address, Completion done) = 0;

    // The installed geocoder, else one whose every search fails.
    static Geocoder& shared();
    static void setShared(Geocoder* geocoder);
};

}  // namespace pelko::platform
