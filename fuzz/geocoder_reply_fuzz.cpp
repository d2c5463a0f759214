// Search replies of the geocoder: any bytes either read as a list of places or not at all, and
// every place read has a real location on the Earth or none.
#include <cmath>
#include <cstdlib>

#include "platform/linux/nominatim_geocoder.h"

using namespace pelko::platform;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto places = NominatimGeocoder::parseReply(std::string_view(reinterpret_cast<const char*>(data), size));
    if (!places) return 0;
    for (const auto& place : *places) {
        if (place.location &&
            !(std::fabs(place.location->latitude) <= 90 && std::fabs(place.location->longitude) <= 180))
            std::abort();
        if (place.countryCode && place.countryCode->size() != 2) std::abort();
        if ((place.name && place.name->empty()) || (place.locality && place.locality->empty())) std::abort();
    }
    return 0;
}
