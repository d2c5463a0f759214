// The self-test's weather cases on the real model: without the optional variables only the
// fixed cases are reported; a saved reply adds its two; the live case runs against a loopback
// pair of services and prints its information line.
#include "selftest/weather_cases.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

#include "addons/weather_test_support.h"
#include "platform/linux/helper_http_client.h"
#include "platform/linux/nominatim_geocoder.h"
#include "platform/testing/https_test_server.h"
#include "platform/testing/test_env.h"

namespace pelko {
namespace {

using pelko::testing::HttpsTestServer;
using pelko::testing::ScopedEnv;

// Without PELKO_SOURCE_DIR the path is relative, so the tests must then be started from the source
// directory.
std::string fixture(const char* name) {
    const char* source = std::getenv("PELKO_SOURCE_DIR");
    return std::string(source ? source : ".") + "/addons/testdata/" + name;
}

// Each run gets a reporter and a stream of its own, so nothing counted in one run shows in the
// summary of the next.
std::string run(platform::RunLoop& loop, std::string_view host = Weather::metNorwayHost) {
    std::ostringstream out;
    SelfTestReporter reporter(out);
    testWeather(reporter, loop, makeWait(loop), host);
    reporter.printSummary();
    return out.str();
}

TEST(SelfTestWeatherCases, TheFixedCasesPassAndTheOptionalOnesStayQuiet) {
    // Both have to be absent whatever the outer environment holds, since one extra line would
    // break the exact comparison below.
    ScopedEnv saved("PELKO_TEST_WEATHER", nullptr), live("PELKO_TEST_LIVE", nullptr);
    platform::ManualRunLoop loop;
    auto out = run(loop);
    EXPECT_EQ(out,
              "PASS weather symbols\n"
              "PASS several places, each once, in any order\n"
              "PASS places are remembered\n"
              "PASS removing the one showing goes back to the first\n"
              "PASS rain is announced only when it's near\n"
              "PASS weather words\n"
              "PASS weather expiry dates\n"
              "All passed\n");
}

TEST(SelfTestWeatherCases, ASavedReplyIsReadWhenItsFileCanBe) {
    platform::ManualRunLoop loop;
    {
        ScopedEnv saved("PELKO_TEST_WEATHER", fixture("forecast_oslo.json").c_str());
        auto out = run(loop);
        // One search across the line breaks also pins the order: the saved reply's two cases
        // follow the last fixed one directly.
        EXPECT_NE(out.find("PASS weather expiry dates\nPASS a real forecast is read\n"
                           "PASS an out-of-date forecast isn't shown\nAll passed\n"),
                  std::string::npos)
            << out;
    }
    // A file that can't be opened counts as not asked for: testSavedReply returns before its first
    // check, so neither a PASS nor a FAIL is printed.
    ScopedEnv missing("PELKO_TEST_WEATHER", "/nonexistent/reply.json");
    EXPECT_EQ(run(loop).find("forecast is read"), std::string::npos);
}

TEST(SelfTestWeatherCases, TheLiveCaseAddsATypedPlaceAndRestoresTheStoredList) {
    ScopedEnv live("PELKO_TEST_LIVE", "1");
    // The requests here travel over real connections, so this case needs the system's loop instead
    // of the manual one.
    platform::SystemRunLoop loop;
    platform::RunLoop::setMain(&loop);
    auto standard = platform::Defaults::inMemory();
    platform::Defaults::setStandard(standard.get());
    standard->set("weatherPlaces", platform::Bytes{'[', ']'});

    // One server plays both services: paths starting with /search answer the geocoder, any other
    // path gets the forecast.
    HttpsTestServer server([](const HttpsTestServer::Request& r) {
        if (r.target.starts_with("/search"))
            return HttpsTestServer::Reply{
                200, {}, R"([{"lat":"53.3498","lon":"-6.2603","name":"Dublin","address":{"city":"Dublin"}}])",
                0,   {}, 1};
        // Rounded down to the full hour, so that 11:20 gives a forecast from 11:00 on that isn't
        // out of date when it is parsed.
        Date hour = std::floor(platform::systemNow() / 3600) * 3600;
        return HttpsTestServer::Reply{200, {}, testing::hourlyReply(hour, 20, 7, "partlycloudy_day"), 0, {}, 1};
    });
    platform::HelperHttpClient http(loop, {server.certificate()});
    platform::NominatimGeocoder::Options options;
    options.host = server.host();
    // A fixed answer, so the zone in the expected line doesn't depend on a lookup by coordinates.
    options.timeZoneNear = [](platform::Coordinate, const std::string&) {
        return std::optional<std::string>("Europe/Dublin");
    };
    platform::NominatimGeocoder geocoder(loop, http, options);
    platform::HttpClient::setShared(&http);
    platform::Geocoder::setShared(&geocoder);

    auto out = run(loop, server.host());
    // The served 53.3498 and -6.2603 have to come out as 53.35 and -6.26.
    EXPECT_NE(out.find("live weather: Place(name: \"Dublin\", latitude: 53.35, longitude: -6.26, timeZone: "
                       "\"Europe/Dublin\") 7.0 Partly cloudy \nPASS a typed place gets a live forecast\nAll passed\n"),
              std::string::npos)
        << out;
    // Adding Dublin changed the stored list during the run; afterwards the very bytes set above
    // must be back.
    EXPECT_EQ(standard->object("weatherPlaces"), platform::PropertyValue(platform::Bytes{'[', ']'}));

    // The shared pointers lead to locals of this test, so they are cleared while those still
    // exist; a later test would otherwise reach destroyed objects.
    platform::Geocoder::setShared(nullptr);
    platform::HttpClient::setShared(nullptr);
    platform::Defaults::setStandard(nullptr);
    platform::RunLoop::setMain(nullptr);
}

}  // namespace
}  // namespace pelko
