// The weather add-on's model: the saved places and their last forecasts, and the helpers
// that show weather (rain ahead, the temperature text).
// FIXME: the forecast client and parser come with the add-ons issue; forecasts are set here by their owner.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/published.h"

namespace pelko {

class Weather : public ObservableObject {
public:
    struct Place {
        std::string id;
        std::string name;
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
    enum class TemperatureUnit { celsius, fahrenheit };

    explicit Weather(const Clock& clock) : clock_(clock) {}

    Published<std::vector<Place>> places{this};

    std::optional<Forecast> forecast(const Place& place) const;
    void setForecast(const Place& place, Forecast forecast);
    // The wet hour within two hours for the first place, unless it is wet already.
    std::optional<Hour> rain() const;
    // FIXME: starts the due fetches once the forecast client exists; until then it counts the requests.
    void refreshIfNeeded() { ++refreshRequests_; }
    int refreshRequestCount() const { return refreshRequests_; }

    static bool isWet(const std::string& symbol);
    static std::optional<Hour> rain(const Forecast& forecast, Date now);
    // Rounded whole degrees and "°", in the unit the user's locale prefers.
    static std::string temperature(double celsius);
    static std::string temperature(double celsius, TemperatureUnit unit);
    static TemperatureUnit preferredUnit();

private:
    const Clock& clock_;
    std::map<std::string, Forecast> forecasts_;
    int refreshRequests_ = 0;
};

}  // namespace pelko
