// The weather add-on's page in the open notch: the shown place's conditions and next hours on
// a sky-coloured card, the service's attribution, and tiles for the other places that switch
// the shown one; or an empty state while there is nothing to show. It reads the model and
// writes only `chosen`:
//
//   WeatherPage{AddOns::shared().weather}.body()
#pragma once

#include <string>

#include "addons/weather.h"
#include "platform/ui/view.h"

namespace pelko {

struct WeatherPage {
    Weather& weather;

    // Refreshes what is due each time it appears; redraws on the minute (day and night, the
    // tiles' local times).
    ui::View body() const;
    ui::View main(const Weather::Place& place, const Weather::Forecast& forecast, bool withTiles, Date now) const;
    ui::View tile(const Weather::Place& place, Date now) const;

    // The card's sky: grey when wet, cloudy or foggy, else clear; day colours from 06:00 to
    // 17:59 in the place's zone.
    static ui::LinearGradient sky(const std::string& symbol, const Weather::Place& place, Date now);
    static std::string time(Date date, const Weather::Place& place, bool minutes);
};

}  // namespace pelko
