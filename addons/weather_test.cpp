// The weather model with a scripted network and geocoder in virtual time: the stored places
// (with the older single-place key), adding by name and by place, moving and removing, and the
// fetches: their address and headers, the expiry floors, conditional requests, failures, and
// stored replies that move along with the clock.
#include "addons/weather.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "addons/weather_test_support.h"
#include "platform/bundle.h"
#include "platform/memory/memory_geocoder.h"
#include "platform/memory/memory_http_client.h"
#include "platform/time_zone.h"

namespace pelko {
namespace {

using platform::Bytes;
using platform::HttpHeaders;
using testing::hourlyReply;
using testing::isoTime;

constexpr Date kNow = 1'797'420'000;  // 2026-12-16 11:20 UTC

const Weather::Place dublin{"Dublin", 53.35, -6.26, "Europe/Dublin"};
const Weather::Place tokyo{"Tokyo", 35.68, 139.69, "Asia/Tokyo"};
const Weather::Place lima{"Lima", -12.05, -77.04, "America/Lima"};

Bytes placeData(const std::string& json) {
    return Bytes(json.begin(), json.end());
}

std::string storedText(platform::Defaults& d, const char* key) {
    auto v = d.object(key);
    if (!v || !v->get<Bytes>()) return "-";
    const auto& b = *v->get<Bytes>();
    return std::string(b.begin(), b.end());
}

class WeatherModelTest : public ::testing::Test {
protected:
    void SetUp() override {
        platform::HttpClient::setShared(&http);
        platform::Geocoder::setShared(&geocoder);
        platform::Bundle::setInfoForTesting(
            nlohmann::json{{"PelkoSiteURL", "https://www.pelko.example/about"}, {"CFBundleShortVersionString", "2.4"}});
    }
    void TearDown() override {
        platform::Bundle::setInfoForTesting(std::nullopt);
        platform::Geocoder::setShared(nullptr);
        platform::HttpClient::setShared(nullptr);
    }
    std::unique_ptr<Weather> model() { return std::make_unique<Weather>(loop, *defaults); }
    std::vector<std::string> names(const Weather& w) {
        std::vector<std::string> out;
        for (auto& p : w.places.get()) out.push_back(p.name);
        return out;
    }
    // Answers the oldest request with a reply whose steps start at the current time.
    void answerForecast(HttpHeaders headers = {}, double celsius = 7) {
        http.answer(200, std::move(headers), hourlyReply(loop.now(), 30, celsius));
        loop.runUntilIdle();
    }

    platform::ManualRunLoop loop{kNow};
    std::unique_ptr<platform::Defaults> defaults = platform::Defaults::inMemory("weather-test");
    platform::MemoryHttpClient http{loop};
    platform::MemoryGeocoder geocoder{loop};
};

TEST_F(WeatherModelTest, PlacesAreEachKeptOnceInTheUsersOrderAndRemembered) {
    auto w = model();
    for (int round = 0; round < 2; ++round)
        for (const auto& p : {dublin, tokyo, lima}) w->add(p);
    w->move(lima, -1);
    EXPECT_EQ(names(*w), (std::vector<std::string>{"Dublin", "Lima", "Tokyo"}));
    // Same coordinates under another name are the same place.
    w->add(Weather::Place{"Baile Átha Cliath", 53.35, -6.26, "Europe/Dublin"});
    EXPECT_EQ(w->places->size(), 3u);
    EXPECT_EQ(model()->places.get(), w->places.get());
    EXPECT_TRUE(
        storedText(*defaults, "weatherPlaces")
            .starts_with(R"([{"latitude":53.35,"longitude":-6.26,"name":"Dublin","timeZone":"Europe/Dublin"},)"));

    // Moving out of the list, or a place not listed, changes nothing and keeps the choice.
    w->chosen = tokyo.id();
    w->move(dublin, -1);
    w->move(tokyo, 1);
    w->move(Weather::Place{"Lima", -12.05, -77.04, "UTC"}, -1);
    EXPECT_EQ(names(*w), (std::vector<std::string>{"Dublin", "Lima", "Tokyo"}));
    EXPECT_EQ(w->chosen.get(), tokyo.id());
    w->move(tokyo, -2);
    EXPECT_EQ(names(*w), (std::vector<std::string>{"Tokyo", "Lima", "Dublin"}));
    EXPECT_EQ(w->chosen.get(), std::nullopt);
}

TEST_F(WeatherModelTest, RemovingTheShownPlaceGoesBackToTheFirst) {
    auto w = model();
    for (const auto& p : {dublin, tokyo, lima}) w->add(p);
    EXPECT_EQ(w->place(), dublin);
    w->chosen = tokyo.id();
    EXPECT_EQ(w->place(), tokyo);
    w->remove(tokyo);
    EXPECT_EQ(w->chosen.get(), std::nullopt);
    EXPECT_EQ(w->place(), dublin);
    w->chosen = "9.0,9.0";  // a key no longer listed
    EXPECT_EQ(w->place(), dublin);
}

TEST_F(WeatherModelTest, TheOlderSinglePlaceIsReadOnlyWithoutAUsableList) {
    const std::string legacy = R"({"name":"Oslo","latitude":59.91,"longitude":10.75,"timeZone":"Europe/Oslo"})";
    defaults->set("weatherPlace", placeData(legacy));
    auto w = model();
    ASSERT_EQ(names(*w), std::vector<std::string>{"Oslo"});
    EXPECT_FALSE(defaults->hasStoredValue("weatherPlaces"));  // nothing written on loading
    w->add(dublin);
    EXPECT_EQ(model()->places->size(), 2u);
    EXPECT_EQ(storedText(*defaults, "weatherPlace"), legacy);

    // After every place is removed the empty list wins over the older key.
    auto again = model();
    const auto stored = again->places.get();  // removing changes the list itself
    for (const auto& p : stored) again->remove(p);
    EXPECT_EQ(storedText(*defaults, "weatherPlaces"), "[]");
    EXPECT_TRUE(model()->places->empty());

    // A list that cannot be read, whole or in any element, falls back; so do other types.
    for (const char* bad :
         {R"([{"name":"A","latitude":"1","longitude":2,"timeZone":"UTC"}])",
          R"([{"name":"A","latitude":1,"longitude":2}])",
          R"([{"name":"A","latitude":1e400,"longitude":2,"timeZone":"UTC"}])", "not json", R"({"name":"A"})"}) {
        defaults->set("weatherPlaces", placeData(bad));
        EXPECT_EQ(names(*model()), std::vector<std::string>{"Oslo"}) << bad;
        EXPECT_EQ(storedText(*defaults, "weatherPlaces"), bad);
    }
    defaults->set("weatherPlaces", platform::PropertyValue(std::string("[]")));  // a string, not data
    EXPECT_EQ(names(*model()), std::vector<std::string>{"Oslo"});
    defaults->remove("weatherPlace");
    EXPECT_TRUE(model()->places->empty());
}

TEST_F(WeatherModelTest, AddingByNameTrimsSearchesRoundsAndFetches) {
    platform::GeocodeResult oslo;
    oslo.placemarks = {{std::nullopt, "Oslo kommune", platform::Coordinate{59.913330, 10.738970}, "Europe/Oslo", "NO"}};
    geocoder.answers["Oslo"] = oslo;
    auto w = model();
    w->add(" \t\u00a0\n ");
    EXPECT_TRUE(geocoder.asked.empty());
    EXPECT_FALSE(w->isLoading.get());

    w->failure = std::string("old");
    w->add("\u2003Oslo\n");
    EXPECT_TRUE(w->isLoading.get());
    EXPECT_EQ(w->failure.get(), std::nullopt);
    loop.runUntilIdle();
    EXPECT_FALSE(w->isLoading.get());
    ASSERT_EQ(w->places->size(), 1u);
    EXPECT_EQ(w->places->front(), (Weather::Place{"Oslo kommune", 59.91, 10.74, "Europe/Oslo"}));
    ASSERT_EQ(http.requests.size(), 1u);
    EXPECT_EQ(http.requests[0].url, "https://api.met.no/weatherapi/locationforecast/2.0/compact?lat=59.91&lon=10.74");
}

TEST_F(WeatherModelTest, NamesComeFromTheLocalityElseTheNameElseTheTextAndZonesFromThePlacemark) {
    auto answer = [](std::optional<std::string> locality, std::optional<std::string> name,
                     std::optional<std::string> zone, double lat) {
        platform::GeocodeResult r;
        r.placemarks = {
            {std::move(locality), std::move(name), platform::Coordinate{lat, -0.125}, std::move(zone), std::nullopt}};
        return r;
    };
    geocoder.answers["a"] = answer("Town", "Street 1", "Europe/London", 1);
    geocoder.answers["b"] = answer(std::nullopt, "Hill", std::nullopt, 2.345);
    geocoder.answers["c"] = answer(std::nullopt, std::nullopt, std::nullopt, -2.345);
    auto w = model();
    for (const char* typed : {"a", "b", "c"}) w->add(typed);
    loop.runUntilIdle();
    ASSERT_EQ(w->places->size(), 3u);
    EXPECT_EQ(w->places.get()[0], (Weather::Place{"Town", 1, -0.13, "Europe/London"}));
    EXPECT_EQ(w->places.get()[1].name, "Hill");
    EXPECT_EQ(w->places.get()[1].latitude, 2.35);  // halves away from zero
    EXPECT_EQ(w->places.get()[1].timeZone, platform::TimeZone::current().identifier());
    EXPECT_EQ(w->places.get()[2].name, "c");
    EXPECT_EQ(w->places.get()[2].latitude, -2.35);
}

TEST_F(WeatherModelTest, ASearchThatFindsNothingSaysSoAndTenPlacesAreTheMost) {
    platform::GeocodeResult none, nowhere;
    nowhere.placemarks = {{"Atlantis", "Atlantis", std::nullopt, std::nullopt, std::nullopt}};
    geocoder.answers["nothing"] = none;
    geocoder.answers["nowhere"] = nowhere;
    auto w = model();
    for (const char* typed : {"nothing", "nowhere", "  unknown  "}) {
        w->add(typed);
        loop.runUntilIdle();
        EXPECT_FALSE(w->isLoading.get());
        std::string shown(typed);
        shown =
            shown.substr(shown.find_first_not_of(' '), shown.find_last_not_of(' ') - shown.find_first_not_of(' ') + 1);
        EXPECT_EQ(w->failure.get(), "Couldn't find \u201c" + shown + "\u201d. Check the spelling and your connection.");
    }
    EXPECT_TRUE(w->places->empty());

    for (int i = 0; i < 10; ++i) w->add(Weather::Place{"P" + std::to_string(i), double(i), 0, "UTC"});
    size_t asked = geocoder.asked.size();
    w->add("Oslo");
    EXPECT_EQ(geocoder.asked.size(), asked);
    EXPECT_FALSE(w->isLoading.get());
    // Places added directly are not held to the limit.
    w->add(Weather::Place{"Eleventh", 11, 0, "UTC"});
    EXPECT_EQ(w->places->size(), 11u);
}

TEST_F(WeatherModelTest, AFetchAsksForTheCompactForecastWithTheSitesUserAgent) {
    auto w = model();
    w->add(Weather::Place{"Whole", 10, -3.25, "UTC"});
    w->refreshIfNeeded();
    EXPECT_TRUE(http.requests.empty());  // the fetch starts on the loop, not within the call
    loop.runUntilIdle();
    ASSERT_EQ(http.requests.size(), 1u);
    const auto& r = http.requests[0];
    EXPECT_EQ(r.url, "https://api.met.no/weatherapi/locationforecast/2.0/compact?lat=10.0&lon=-3.25");
    EXPECT_EQ(r.timeout, 15);
    EXPECT_EQ(r.headers, (HttpHeaders{{"User-Agent", "www.pelko.example/2.4"}}));

    // Only one fetch of a place at a time, however often it is asked.
    w->refreshIfNeeded();
    w->refreshIfNeeded();
    loop.runUntilIdle();
    EXPECT_EQ(http.requests.size(), 1u);
    EXPECT_TRUE(w->isFetching(w->places->front()));
}

TEST_F(WeatherModelTest, TheUserAgentSaysUnknownWithoutASiteAndADashWithoutAVersion) {
    struct Case {
        nlohmann::json info;
        const char* agent;
    };
    for (const auto& [info, agent] :
         {Case{nlohmann::json::object(), "unknown/\u2013"}, Case{{{"PelkoSiteURL", ""}}, "unknown/\u2013"},
          Case{{{"PelkoSiteURL", "not a url"}, {"CFBundleShortVersionString", "1.0"}}, "unknown/1.0"},
          Case{{{"PelkoSiteURL", "https://user@pelko.example:8443/x"}}, "pelko.example/\u2013"}}) {
        platform::Bundle::setInfoForTesting(info);
        EXPECT_EQ(Weather::userAgent(), agent) << info.dump();
    }
}

TEST_F(WeatherModelTest, TheServicesExpiryHoldsTheNextFetchBackButNeverLessThanTenMinutes) {
    auto w = model();
    w->add(dublin);
    w->add(tokyo);
    w->refreshIfNeeded();
    loop.runUntilIdle();
    ASSERT_EQ(http.pendingCount(), 2u);
    answerForecast({{"Expires", testing::httpTime(kNow + 3600)}, {"Last-Modified", "Wed, 16 Dec 2026 10:51:00 GMT"}});
    answerForecast();  // no Expires
    EXPECT_EQ(w->nextFetch(dublin), kNow + 3600);
    EXPECT_EQ(w->nextFetch(tokyo), kNow + 600);
    EXPECT_TRUE(w->forecast(dublin));

    for (int i = 0; i < 6; ++i) {
        loop.advance(100);
        w->refreshIfNeeded();
    }
    EXPECT_EQ(http.requests.size(), 2u);  // tokyo is due only once its ten minutes have passed
    loop.advance(0.5);
    w->refreshIfNeeded();
    loop.runUntilIdle();
    ASSERT_EQ(http.requests.size(), 3u);
    EXPECT_NE(http.requests[2].url.find("lat=35.68"), std::string::npos);
    EXPECT_FALSE(platform::headerValue(http.requests[2].headers, "If-Modified-Since"));  // its reply had none
    http.answer(200, {{"Expires", testing::httpTime(loop.now() + 60)}}, hourlyReply(loop.now(), 30));
    loop.runUntilIdle();
    EXPECT_EQ(w->nextFetch(tokyo), loop.now() + 600);  // an earlier Expires is raised to the floor

    // An hour on, Dublin's next request is conditional on its last reply (Tokyo is due again too).
    loop.advance(3000);
    w->refreshIfNeeded();
    loop.runUntilIdle();
    ASSERT_EQ(http.requests.size(), 5u);
    EXPECT_NE(http.requests[3].url.find("lat=53.35"), std::string::npos);
    EXPECT_EQ(platform::headerValue(http.requests[3].headers, "If-Modified-Since"), "Wed, 16 Dec 2026 10:51:00 GMT");
}

TEST_F(WeatherModelTest, NotModifiedKeepsTheForecastClearsTheFailureAndTakesTheNewExpiry) {
    auto w = model();
    w->add(dublin);
    w->refreshIfNeeded();
    loop.runUntilIdle();
    answerForecast({{"Last-Modified", "Wed, 16 Dec 2026 10:51:00 GMT"}}, 3);
    auto before = w->forecast(dublin);
    ASSERT_TRUE(before);

    loop.advance(3601);
    w->failure = std::string("shown");
    w->refreshIfNeeded();
    loop.runUntilIdle();
    http.answer(304, {{"Expires", testing::httpTime(loop.now() + 1800)}});
    loop.runUntilIdle();
    EXPECT_EQ(w->failure.get(), std::nullopt);
    EXPECT_EQ(w->nextFetch(dublin), loop.now() + 1800);
    ASSERT_TRUE(w->forecast(dublin));
    EXPECT_DOUBLE_EQ(w->forecast(dublin)->celsius, before->celsius + 0.1);  // re-read at the new time: the next step

    // The next request still names the first reply's date.
    loop.advance(1801);
    w->refreshIfNeeded();
    loop.runUntilIdle();
    EXPECT_EQ(platform::headerValue(http.oldestPending().headers, "If-Modified-Since"),
              "Wed, 16 Dec 2026 10:51:00 GMT");
}

TEST_F(WeatherModelTest, FailuresKeepTheLastForecastAndRetryAfterTheirFloors) {
    auto w = model();
    w->add(dublin);
    w->refreshIfNeeded();
    loop.runUntilIdle();

    // A transport error without any forecast: the failure text, and a retry after two minutes.
    http.fail();
    loop.runUntilIdle();
    EXPECT_EQ(w->failure.get(), Weather::noForecastText());
    EXPECT_EQ(w->nextFetch(dublin), kNow + 120);
    EXPECT_FALSE(w->isFetching(dublin));
    loop.advance(120);
    w->refreshIfNeeded();
    loop.runUntilIdle();
    EXPECT_EQ(http.pendingCount(), 0u);
    loop.advance(0.1);
    w->refreshIfNeeded();
    loop.runUntilIdle();
    ASSERT_EQ(http.pendingCount(), 1u);

    // A body that is not a forecast is a failure too, but its reply still sets ten minutes.
    http.answer(200, {}, "{\"properties\":{}}");
    loop.runUntilIdle();
    EXPECT_EQ(w->nextFetch(dublin), loop.now() + 600);
    EXPECT_FALSE(w->forecast(dublin));

    loop.advance(601);
    w->refreshIfNeeded();
    loop.runUntilIdle();
    answerForecast();
    EXPECT_EQ(w->failure.get(), std::nullopt);
    auto good = w->forecast(dublin);

    // With a forecast, a 500 leaves the forecast and the failure alone and waits at least ten minutes.
    loop.advance(601);
    w->failure = std::string("from elsewhere");
    w->refreshIfNeeded();
    loop.runUntilIdle();
    http.answer(500, {{"Retry-After", "3600"}}, "oops");
    loop.runUntilIdle();
    EXPECT_EQ(w->failure.get(), "from elsewhere");
    EXPECT_EQ(w->nextFetch(dublin), loop.now() + 600);
    EXPECT_TRUE(w->forecast(dublin));
    loop.advance(601);
    w->refreshIfNeeded();
    loop.runUntilIdle();
    http.fail();
    loop.runUntilIdle();
    EXPECT_EQ(w->nextFetch(dublin), loop.now() + 120);
    EXPECT_EQ(w->failure.get(), "from elsewhere");
}

TEST_F(WeatherModelTest, StoredRepliesMoveAlongWithTheClockWithoutTheNetwork) {
    auto w = model();
    w->add(dublin);
    w->refreshIfNeeded();
    loop.runUntilIdle();
    http.answer(200, {{"Expires", testing::httpTime(kNow + 7200)}}, hourlyReply(kNow - 1200, 30, 4));
    loop.runUntilIdle();
    ASSERT_EQ(w->forecast(dublin)->celsius, 4);
    int changes = 0;
    auto sub = w->objectWillChange.subscribe([&] { ++changes; });
    w->refreshIfNeeded();
    EXPECT_EQ(changes, 0);  // nothing moved yet: no change announced
    loop.advance(3600);
    w->refreshIfNeeded();
    EXPECT_EQ(changes, 1);
    EXPECT_DOUBLE_EQ(w->forecast(dublin)->celsius, 4.1);
    EXPECT_EQ(w->forecast(dublin)->hours.front().date, kNow - 1200 + 7200);
    EXPECT_EQ(http.requests.size(), 1u);
}

TEST_F(WeatherModelTest, APlaceRemovedDuringItsFetchDoesNotComeBack) {
    auto w = model();
    w->add(dublin);
    w->refreshIfNeeded();
    loop.runUntilIdle();
    w->remove(dublin);
    answerForecast();
    EXPECT_FALSE(w->forecast(dublin));
    EXPECT_FALSE(w->nextFetch(dublin));
    EXPECT_FALSE(w->isFetching(dublin));
    // A gone model takes no answer.
    w->add(tokyo);
    w->refreshIfNeeded();
    loop.runUntilIdle();
    w.reset();
    answerForecast();
}

TEST_F(WeatherModelTest, DemoPlacesNeverFetchAndRainFollowsTheFirstPlace) {
    auto w = model();
    Weather::Forecast dry{5, "cloud.fill", "", 5, 5, {{kNow + 3000, 5, "cloud.rain.fill"}}};
    Weather::Forecast sunny{20, "sun.max.fill", "Clear", 22, 12, {{kNow + 3000, 20, "sun.max.fill"}}};
    w->chosen = tokyo.id();
    w->showDemo({{dublin, dry}, {tokyo, sunny}});
    EXPECT_EQ(w->chosen.get(), std::nullopt);
    EXPECT_EQ(w->forecast(), dry);
    w->chosen = tokyo.id();
    EXPECT_EQ(w->forecast(), sunny);
    ASSERT_TRUE(w->rain());  // the first place's rain, whichever is shown
    EXPECT_EQ(w->rain()->date, kNow + 3000);
    loop.advance(86400);
    w->refreshIfNeeded();
    loop.runUntilIdle();
    EXPECT_TRUE(http.requests.empty());
    EXPECT_FALSE(w->rain());  // that hour has passed
    EXPECT_FALSE(defaults->hasStoredValue("weatherPlaces"));
}

}  // namespace
}  // namespace pelko
