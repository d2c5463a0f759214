// The program's web services: the HTTP client that runs pelko-fetch and the Nominatim geocoder over it, with
// time zones from the clock's city catalogue. Installed as the shared ones while this lives;
// the interactive run and the self-test make one, tests and the picture modes do not.
#pragma once

#include <memory>

#include "platform/run_loop.h"

namespace pelko {

namespace platform {
class HelperHttpClient;
class NominatimGeocoder;
}  // namespace platform

class NetworkServices {
public:
    explicit NetworkServices(platform::RunLoop& loop);
    ~NetworkServices();
    NetworkServices(const NetworkServices&) = delete;
    NetworkServices& operator=(const NetworkServices&) = delete;

    // How far the nearest catalogue city may lie for its zone to be a found place's.
    static constexpr double zoneDistanceKm = 1000;

private:
    std::unique_ptr<platform::HelperHttpClient> http_;
    std::unique_ptr<platform::NominatimGeocoder> geocoder_;
};

}  // namespace pelko
