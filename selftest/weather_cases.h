// The self-test's weather cases: symbols and words for the service's codes, places kept once
// and remembered on a private suite, rain ahead, HTTP dates; with PELKO_TEST_WEATHER a saved
// reply is read, and with PELKO_TEST_LIVE a typed place gets a forecast from the network.
#pragma once

#include <string_view>

#include "addons/weather.h"
#include "selftest/reporter.h"

namespace pelko {

void testWeather(SelfTestReporter& reporter, platform::RunLoop& loop, const Wait& wait,
                 std::string_view forecastHost = Weather::metNorwayHost);

}  // namespace pelko
