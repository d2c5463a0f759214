// The geocoder on Linux: OpenStreetMap's Nominatim search service over https, asked at most
// once a second as its usage policy wants (later searches wait their turn). Nominatim knows no
// time zones; the owner gives a function that names the zone near a coordinate.
#pragma once

#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/geocoder.h"
#include "platform/http_client.h"
#include "platform/run_loop.h"

namespace pelko::platform {

class NominatimGeocoder final : public Geocoder {
public:
    static constexpr std::string_view defaultHost = "nominatim.openstreetmap.org";
    static constexpr double minimumGap = 1;  // seconds between the starts of two searches

    struct Options {
        std::string host = std::string(defaultHost);  // tests put their loopback server here
        std::string userAgent;
        std::string acceptLanguage;  // names come back in these languages; empty sends none
        // The zone at a point, given the place's country code when known ("" otherwise).
        std::function<std::optional<std::string>(Coordinate, const std::string& country)> timeZoneNear;
        double timeout = 15;
    };

    NominatimGeocoder(RunLoop& loop, HttpClient& http, Options options);
    ~NominatimGeocoder() override;

    void geocode(const std::string& address, Completion done) override;

    // The places of a jsonv2 search reply with address details; none when it cannot be read.
    static std::optional<std::vector<Placemark>> parseReply(std::string_view body);
    // An Accept-Language value for a POSIX locale name ("en_GB.UTF-8" → "en-GB,en;q=0.9").
    static std::string acceptLanguageFor(std::string_view locale);
    // The user's locale for messages, as the C library reads it from the environment.
    static std::string userLocale();

private:
    struct Search {
        std::string address;
        Completion done;
    };
    void pump();
    void start(Search search);

    RunLoop& loop_;
    HttpClient& http_;
    Options options_;
    std::deque<Search> waiting_;
    std::optional<double> lastStart_;  // uptime
    Cancellable turn_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace pelko::platform
