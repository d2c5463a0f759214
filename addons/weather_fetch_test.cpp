// The weather model over the real HTTP client and geocoder, against a loopback HTTPS server
// that plays both services: each kind of reply gives its state and its retry time, and a
// place typed by name arrives with its forecast.
#include <gtest/gtest.h>

#include "addons/weather.h"
#include "addons/weather_test_support.h"
#include "platform/linux/helper_http_client.h"
#include "platform/linux/nominatim_geocoder.h"
#include "platform/testing/https_test_server.h"

namespace pelko {
namespace {

using testing::HttpsTestServer;

// Runs the weather model against a real HTTPS exchange on the loopback interface and checks what
// it keeps from each reply. A test sets the server's handler first, then adds a place, lets the
// loop turn and waits on posted work until the fetch is over. The loop is given kNow as its time,
// so retry times are compared as exact sums on it. The model reaches the client and the geocoder
// through shared pointers, which the fixture clears afterwards.
constexpr Date kNow = 1'797'420'000;  // 2026-12-16 11:20 UTC
const Weather::Place oslo{"Oslo", 59.91, 10.75, "Europe/Oslo"};

class WeatherFetchTest : public ::testing::Test {
protected:
    void SetUp() override {
        platform::HttpClient::setShared(&client);
        weather.forecastHost = server.host();
    }
    // client is a member of the fixture, so its shared pointer is cleared here while it still
    // exists.
    void TearDown() override {
        platform::Geocoder::setShared(nullptr);
        platform::HttpClient::setShared(nullptr);
    }
    // A failed assertion leaves only this helper, not the test that called it. The wait watches
    // oslo alone, so the test must have added that place.
    void fetchNow() {
        weather.refreshIfNeeded();
        loop.runUntilIdle();
        ASSERT_TRUE(loop.waitForPosts([&] { return !weather.isFetching(oslo); }, 20));
    }

    // The loop comes first since the client and the model are built on it, and the server precedes
    // the client, which needs its certificate. Destruction runs the other way, so the model goes
    // before what it refers to.
    platform::ManualRunLoop loop{kNow};
    std::unique_ptr<platform::Defaults> defaults = platform::Defaults::inMemory("weather-fetch-test");
    // The reply is captured by value, so it answers repeated requests until the next call replaces
    // the handler.
    void serve(HttpsTestServer::Reply reply) {
        server.setHandler([reply](const HttpsTestServer::Request&) { return reply; });
    }

    HttpsTestServer server{nullptr};
    platform::HelperHttpClient client{loop, {server.certificate()}};
    Weather weather{loop, *defaults};
};

TEST_F(WeatherFetchTest, EachReplyGivesItsStateAndItsRetryTime) {
    const std::string body = testing::hourlyReply(kNow - 1200, 20);
    const std::string inAnHour = "Wed, 16 Dec 2026 12:20:00 GMT";
    struct Case {
        const char* what;
        HttpsTestServer::Reply reply;
        double timeout;
        bool forecast;
        Date retry;
    };
    // Three waits show here: the Expires time if the reply has one, 600 s for an HTTP reply
    // without it, and 120 s when no complete, acceptable reply arrives. Retry-After does not
    // count: 7200 still gives 600. The 203 carries a readable body and yields no forecast, yet its
    // Expires holds.
    const Case cases[] = {
        {"200 with Expires",
         {200, {{"Expires", inAnHour}, {"Last-Modified", "x"}}, body, 0, {}, 1},
         15,
         true,
         kNow + 3600},
        {"200 without Expires", {200, {}, body, 0, {}, 1}, 15, true, kNow + 600},
        {"203", {203, {{"Expires", inAnHour}}, body, 0, {}, 1}, 15, false, kNow + 3600},
        {"429 with Retry-After", {429, {{"Retry-After", "7200"}}, "slow down", 0, {}, 1}, 15, false, kNow + 600},
        {"500", {500, {}, "broken", 0, {}, 1}, 15, false, kNow + 600},
        {"a slow reply", {200, {}, body, 30, {}, 1}, 0.3, false, kNow + 120},
        {"a reply cut short", {200, {}, body, 0, 200, 1}, 15, false, kNow + 120},
        {"20 MB", {200, {}, std::string(1 << 20, ' '), 0, {}, 20}, 15, false, kNow + 120},
        {"a redirect to http", {302, {{"Location", "http://127.0.0.1:9/x"}}, "", 0, {}, 1}, 15, false, kNow + 120},
    };
    for (const auto& c : cases) {
        Weather w{loop, *defaults};
        w.forecastHost = server.host();
        w.requestTimeout = c.timeout;
        w.add(oslo);
        serve(c.reply);
        w.refreshIfNeeded();
        loop.runUntilIdle();
        ASSERT_TRUE(loop.waitForPosts([&] { return !w.isFetching(oslo); }, 20)) << c.what;
        EXPECT_EQ(w.forecast(oslo).has_value(), c.forecast) << c.what;
        EXPECT_EQ(w.failure.get(), c.forecast ? std::nullopt : std::optional(Weather::noForecastText())) << c.what;
        EXPECT_EQ(w.nextFetch(oslo), c.retry) << c.what;
        // The next case builds its model on the same defaults, so the place is taken out first.
        w.remove(oslo);
    }
}

TEST_F(WeatherFetchTest, TheServerSeesTheAddressTheAgentAndTheConditionalRequest) {
    weather.add(oslo);
    serve({200, {{"Last-Modified", "Wed, 16 Dec 2026 10:51:00 GMT"}}, testing::hourlyReply(kNow, 20), 0, {}, 1});
    fetchNow();
    ASSERT_TRUE(weather.forecast(oslo));
    // The first reply has no Expires, so its retry time is 600 s on; 601 passes it and lets the
    // next refresh send a request.
    loop.advance(601);
    serve({304, {{"Expires", "Wed, 16 Dec 2026 13:00:00 GMT"}}, "", 0, {}, 1});
    fetchNow();
    EXPECT_TRUE(weather.forecast(oslo));
    // This is 13:00 UTC, kNow + 6000, from the Expires of the 304: the empty reply renews the time
    // and the earlier forecast stays.
    EXPECT_EQ(weather.nextFetch(oslo), 1'797'426'000);

    auto seen = server.requests();
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].method, "GET");
    EXPECT_EQ(seen[0].target, "/weatherapi/locationforecast/2.0/compact?lat=59.91&lon=10.75");
    EXPECT_EQ(seen[0].header("User-Agent"), Weather::userAgent());
    EXPECT_FALSE(seen[0].header("If-Modified-Since"));
    EXPECT_EQ(seen[1].header("If-Modified-Since"), "Wed, 16 Dec 2026 10:51:00 GMT");
}

TEST_F(WeatherFetchTest, APlaceTypedByNameArrivesWithItsForecast) {
    platform::NominatimGeocoder::Options options;
    options.host = server.host();
    options.userAgent = Weather::userAgent();
    options.timeZoneNear = [](platform::Coordinate, const std::string&) {
        return std::optional<std::string>("Europe/Oslo");
    };
    platform::NominatimGeocoder geocoder(loop, client, options);
    platform::Geocoder::setShared(&geocoder);
    server.setHandler([](const HttpsTestServer::Request& r) {
        if (r.target.starts_with("/search"))
            return HttpsTestServer::Reply{
                200, {}, R"([{"lat":"59.9133301","lon":"10.7389701","name":"Oslo","address":{"city":"Oslo"}}])",
                0,   {}, 1};
        return HttpsTestServer::Reply{200, {}, testing::hourlyReply(kNow - 1200, 20, 7, "lightrain"), 0, {}, 1};
    });
    weather.add("Oslo");
    // Waiting for a failure too lets an error end the wait early; the checks below then report it.
    ASSERT_TRUE(loop.waitForPosts([&] { return weather.forecast().has_value() || weather.failure.get(); }, 20));
    ASSERT_TRUE(weather.place());
    // The geocoder's 59.9133301 and 10.7389701 arrive rounded to two decimals.
    EXPECT_EQ(*weather.place(), (Weather::Place{"Oslo", 59.91, 10.74, "Europe/Oslo"}));
    EXPECT_EQ(weather.forecast()->summary, "Light rain");
    EXPECT_EQ(server.requests()[0].target, "/search?format=jsonv2&addressdetails=1&limit=1&q=Oslo");
}

}  // namespace
}  // namespace pelko
