#include "addons/weather.h"

#include <cmath>
#include <cstdlib>
#include <limits>

namespace pelko {

std::optional<Weather::Forecast> Weather::forecast(const Place& place) const {
    auto it = forecasts_.find(place.id);
    if (it == forecasts_.end()) return std::nullopt;
    return it->second;
}

void Weather::setForecast(const Place& place, Forecast f) {
    objectWillChange.send();
    forecasts_[place.id] = std::move(f);
}

std::optional<Weather::Hour> Weather::rain() const {
    if (places->empty()) return std::nullopt;
    auto f = forecast(places->front());
    if (!f) return std::nullopt;
    return rain(*f, clock_.now());
}

bool Weather::isWet(const std::string& symbol) {
    for (const char* w : {"rain", "snow", "sleet", "bolt"})
        if (symbol.find(w) != std::string::npos) return true;
    return false;
}

std::optional<Weather::Hour> Weather::rain(const Forecast& f, Date now) {
    if (isWet(f.symbol)) return std::nullopt;
    for (auto& h : f.hours)
        if (isWet(h.symbol) && h.date > now && h.date < now + 7200) return h;
    return std::nullopt;
}

Weather::TemperatureUnit Weather::preferredUnit() {
    // The locale's region, as the C library reads it (LC_ALL, then LC_MEASUREMENT, then LANG).
    const char* value = nullptr;
    for (const char* var : {"LC_ALL", "LC_MEASUREMENT", "LANG"}) {
        value = std::getenv(var);
        if (value && *value) break;
    }
    if (!value) return TemperatureUnit::celsius;
    std::string locale = value;
    auto us = locale.find('_');
    if (us == std::string::npos) return TemperatureUnit::celsius;
    auto region = locale.substr(us + 1, 2);
    for (const char* r : {"US", "BS", "BZ", "KY", "PR", "PW"})
        if (region == r) return TemperatureUnit::fahrenheit;
    return TemperatureUnit::celsius;
}

std::string Weather::temperature(double celsius) { return temperature(celsius, preferredUnit()); }

std::string Weather::temperature(double celsius, TemperatureUnit unit) {
    double v = unit == TemperatureUnit::fahrenheit ? celsius * 9 / 5 + 32 : celsius;
    // A value that is not a number, or beyond a whole number's range, is written as a dash.
    if (!std::isfinite(v) || std::fabs(v) > 9e18) return "–°";
    auto whole = static_cast<long long>(std::round(v));
    return std::to_string(whole) + "°";
}

}  // namespace pelko
