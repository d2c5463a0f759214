/*
 * Builds the HTTP client first, then the geocoder that sends through it, and publishes both as the
 * shared ones until the destructor withdraws them.
 */
#include "app/network_services.h"

#include "addons/weather.h"
#include "clock/city_catalogue.h"
#include "platform/linux/helper_http_client.h"
#include "platform/linux/nominatim_geocoder.h"

namespace pelko {

NetworkServices::NetworkServices(platform::RunLoop& loop) : http_(std::make_unique<platform::HelperHttpClient>(loop)) {
    platform::NominatimGeocoder::Options options;
    options.userAgent = Weather::userAgent();
    options.acceptLanguage = platform::NominatimGeocoder::acceptLanguageFor(platform::NominatimGeocoder::userLocale());
    // The search service knows no time zones: the zone of the nearest city the clock knows.
    options.timeZoneNear = [](platform::Coordinate at, const std::string& country) -> std::optional<std::string> {
        // With the limit at 1000 km, a place 1200 km from the nearest catalogue city gets nullopt
        // instead of that city's zone.
        if (auto zone = CityCatalogue::zoneNear(at, zoneDistanceKm, country)) return zone->identifier();
        return std::nullopt;
    };
    geocoder_ = std::make_unique<platform::NominatimGeocoder>(loop, *http_, std::move(options));
    platform::HttpClient::setShared(http_.get());
    platform::Geocoder::setShared(geocoder_.get());
}

NetworkServices::~NetworkServices() {
    // Both are withdrawn in the destructor body, before the members are destroyed, so neither
    // shared pointer outlives its object.
    platform::Geocoder::setShared(nullptr);
    platform::HttpClient::setShared(nullptr);
}

}  // namespace pelko
