// The weather add-on's model: the user's places (kept under "weatherPlaces"), each place's
// forecast fetched from the MET Norway forecast service with conditional requests and the
// service's expiry times, and the helpers that show weather (symbols, summaries, rain ahead,
// the temperature text). One instance lives for the whole run; everything runs on the main
// loop, the network and the geocoder answer there.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/clock.h"
#include "platform/defaults.h"
#include "platform/property_value.h"
#include "platform/published.h"
#include "platform/run_loop.h"

namespace pelko {

namespace platform {
class HttpClient;
class Geocoder;
}  // namespace platform

class Weather : public ObservableObject {
public:
    struct Place {
        std::string name;
        double latitude = 0;
        double longitude = 0;
        std::string timeZone;
        // "latitude,longitude" in the shortest texts that read back the same ("10.0,-3.25").
        std::string id() const;
        bool operator==(const Place&) const = default;
    };
    struct Hour {
        Date date = 0;
        double celsius = 0;
        std::string symbol;
        bool operator==(const Hour&) const = default;
    };
    struct Forecast {
        double celsius = 0;
        std::string symbol;
        std::string summary;
        double high = 0, low = 0;
        std::vector<Hour> hours;
        bool operator==(const Forecast&) const = default;
    };
    // One step of a reply as far as the forecast reads it; a decoded reply is re-read cheaply
    // as time passes.
    struct Step {
        Date time = 0;
        double celsius = 0;
        std::string code;  // the service's symbol code
        bool operator==(const Step&) const = default;
    };
    enum class TemperatureUnit { celsius, fahrenheit };

    static constexpr std::string_view metNorwayHost = "api.met.no";
    static constexpr size_t maxPlaces = 10;  // added by search
    static constexpr Date distantPast = -62'135'769'600;
    static constexpr Date distantFuture = 64'092'211'200;

    explicit Weather(platform::RunLoop& loop, platform::Defaults& defaults = platform::Defaults::standard());
    ~Weather() override;

    Published<std::vector<Place>> places{this};
    Published<std::optional<std::string>> chosen{this};
    Published<bool> isLoading{this, false};
    Published<std::optional<std::string>> failure{this};

    // Where the forecasts come from; tests point it at their loopback server.
    std::string forecastHost{metNorwayHost};
    double requestTimeout = 15;

    std::optional<Place> place() const;
    std::optional<Forecast> forecast() const;
    std::optional<Forecast> forecast(const Place& place) const;
    // Rain ahead at the first place, whichever place is chosen.
    std::optional<Hour> rain() const;

    // Trims the typed name, asks the geocoder and adds what it finds (or sets `failure`).
    void add(const std::string& typed);
    void add(const Place& place);
    void remove(const Place& place);
    void move(const Place& place, int offset);
    // Re-reads the stored replies at the current time and starts the fetches that are due.
    void refreshIfNeeded();
    // Fixed places and forecasts for the pictures: nothing is saved, fetched or re-read.
    void showDemo(const std::vector<std::pair<Place, Forecast>>& pairs);

    // Whether a fetch of the place is under way, and when it may next be fetched.
    bool isFetching(const Place& place) const { return fetching_.contains(place.id()); }
    std::optional<Date> nextFetch(const Place& place) const;

    static std::optional<Date> httpDate(std::string_view text);
    // The shortest text that reads back as the same number, ".0" kept on whole ones ("10.0").
    static std::string numberText(double value);
    // The User-Agent the services are sent: the site's host, "/", the version.
    static std::string userAgent();
    // The failure texts.
    static std::string notFoundText(std::string_view typed);
    static const std::string& noForecastText();

    // Forecasts from a reply of the forecast service (Locationforecast 2.0 "compact").
    static std::optional<Forecast> parse(const platform::Bytes& body, Date now);
    static std::optional<Forecast> parse(std::string_view body, Date now);
    // The steps that have a time and a temperature, or none when no such step is left.
    static std::optional<std::vector<Step>> decode(std::string_view body);
    static std::optional<Forecast> forecast(const std::vector<Step>& steps, Date now);
    // ISO 8601 internet date and time with a zone designator, no fractional seconds.
    static std::optional<Date> internetDate(std::string_view text);

    static std::string symbol(std::string_view code);
    static std::string summary(std::string_view code);
    static bool isWet(std::string_view symbol);
    static std::optional<Hour> rain(const Forecast& forecast, Date now);
    // Rounded whole degrees and "°", in the unit the user's locale prefers.
    static std::string temperature(double celsius);
    static std::string temperature(double celsius, TemperatureUnit unit);
    // The unit the user's locale measures temperatures in: the region of the first of LC_ALL,
    // LC_MEASUREMENT and LANG that is set, Fahrenheit for the US, the Bahamas, Belize, the Cayman
    // Islands, Puerto Rico and Palau. The battery's temperature follows it too.
    static TemperatureUnit preferredUnit();

private:
    struct Report {
        std::optional<Forecast> forecast;
        std::shared_ptr<const platform::Bytes> raw;
        std::shared_ptr<const std::vector<Step>> steps;  // raw, decoded once
        Date expires = distantPast;
        std::optional<std::string> lastModified;
    };

    void refresh(const Place& place);
    void save();
    void load();

    platform::RunLoop& loop_;
    platform::Defaults& defaults_;
    Published<std::map<std::string, Report>> reports_{this};
    std::set<std::string> fetching_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace pelko
