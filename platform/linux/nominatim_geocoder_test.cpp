// The Nominatim geocoder: the search address it asks, one search a second at most, and what
// it makes of the service's replies (good, empty, broken, or no reply at all).
#include "platform/linux/nominatim_geocoder.h"

#include <gtest/gtest.h>

#include "platform/memory/memory_http_client.h"

namespace pelko::platform {
namespace {

// Coordinates are strings and the country code is lowercase here, so the reply exercises both
// conversions. The "city" key supplies the locality.
constexpr const char* osloReply = R"([{"place_id":1,"licence":"Data © OpenStreetMap contributors","osm_type":"relation",
  "lat":"59.9133301","lon":"10.7389701","category":"boundary","type":"administrative","place_rank":12,
  "importance":0.8,"addresstype":"city","name":"Oslo","display_name":"Oslo, Norway",
  "address":{"city":"Oslo","ISO3166-2-lvl4":"NO-03","country":"Norway","country_code":"no"},
  "boundingbox":["59.8","60.1","10.4","10.9"]}])";

class NominatimGeocoderTest : public ::testing::Test {
protected:
    NominatimGeocoder::Options options() {
        NominatimGeocoder::Options o;
        o.host = "search.test";
        o.userAgent = "pelko.local/1.0";
        o.acceptLanguage = "en-GB,en;q=0.9";
        // Answers only for the uppercase "NO", so a zone in the result also shows that the country
        // code was converted and handed on together with the location.
        o.timeZoneNear = [](Coordinate c, const std::string& country) -> std::optional<std::string> {
            if (country != "NO") return std::nullopt;
            if (c.latitude > 59 && c.latitude < 61) return "Europe/Oslo";
            return std::nullopt;
        };
        return o;
    }

    ManualRunLoop loop;
    MemoryHttpClient http{loop};
    // Declared after the loop and the client because it keeps references to both; members are
    // destroyed in reverse order, so it goes before them.
    NominatimGeocoder geocoder{loop, http, options()};
    std::vector<GeocodeResult> results;
    Geocoder::Completion keep() {
        return [this](GeocodeResult r) { results.push_back(std::move(r)); };
    }
};

TEST_F(NominatimGeocoderTest, AsksTheSearchWithTheAddressEscapedAndNamesTheZone) {
    geocoder.geocode("Oslo, Norway & more", keep());
    // The first search is sent from within geocode() itself, without a turn of the loop.
    ASSERT_EQ(http.requests.size(), 1u);
    const auto& request = http.requests[0];
    // The comma becomes %2C, each space %20 and the ampersand %26, so the whole address stays
    // inside the q parameter.
    EXPECT_EQ(request.url,
              "https://search.test/search?format=jsonv2&addressdetails=1&limit=1&q=Oslo%2C%20Norway%20%26%20more");
    EXPECT_EQ(headerValue(request.headers, "User-Agent"), "pelko.local/1.0");
    EXPECT_EQ(headerValue(request.headers, "Accept-Language"), "en-GB,en;q=0.9");

    http.answer(200, {}, osloReply);
    loop.runUntilIdle();
    ASSERT_EQ(results.size(), 1u);
    EXPECT_FALSE(results[0].error);
    ASSERT_EQ(results[0].placemarks.size(), 1u);
    const auto& place = results[0].placemarks[0];
    EXPECT_EQ(place.locality, "Oslo");
    EXPECT_EQ(place.name, "Oslo");
    EXPECT_EQ(place.location, (Coordinate{59.9133301, 10.7389701}));
    EXPECT_EQ(place.timeZone, "Europe/Oslo");
    // The reply says "no"; parseReply() writes it in capitals.
    EXPECT_EQ(place.countryCode, "NO");
}

TEST_F(NominatimGeocoderTest, SearchesStartAtMostOnceASecond) {
    geocoder.geocode("one", keep());
    geocoder.geocode("two", keep());
    geocoder.geocode("three", keep());
    // Only "one" has gone out; "two" and "three" stay queued behind the one-second gap.
    EXPECT_EQ(http.requests.size(), 1u);
    loop.advance(0.99);
    EXPECT_EQ(http.requests.size(), 1u);
    // The clock now stands at 1.01, just past the end of the gap that began at 0.
    loop.advance(0.02);
    EXPECT_EQ(http.requests.size(), 2u);
    // The gap is counted from the start of "two", so "three" is due by 2.01 at the latest, which
    // is where this brings the clock.
    loop.advance(1);
    ASSERT_EQ(http.requests.size(), 3u);
    // The third request carries the third address, so the queue keeps the order of the calls.
    EXPECT_NE(http.requests[2].url.find("q=three"), std::string::npos);
    // A search long after the last starts at once.
    loop.advance(5);
    geocoder.geocode("four", keep());
    EXPECT_EQ(http.requests.size(), 4u);
}

TEST_F(NominatimGeocoderTest, FailuresAndEmptyAnswersAreTold) {
    for (int i = 0; i < 4; ++i) geocoder.geocode("x", keep());
    // The four searches start one second apart, at about 0, 1, 2 and 3, so all of them are out
    // before the first answer is given.
    loop.advance(4);
    http.answer(200, {}, "[]");
    // A status of 200 is not enough: a body that is not JSON becomes an error too.
    http.answer(200, {}, "<html>busy</html>");
    http.answer(503, {}, "");
    http.fail();
    loop.runUntilIdle();
    ASSERT_EQ(results.size(), 4u);
    // An empty list is a successful search that found nothing, so it carries no error and no
    // placemarks.
    EXPECT_FALSE(results[0].error);
    EXPECT_TRUE(results[0].placemarks.empty());
    // The three errors come by different ways: an unreadable body, a status other than 200, and no
    // response at all.
    for (int i = 1; i < 4; ++i) EXPECT_TRUE(results[i].error) << i;
}

TEST(NominatimReplyTest, ReadsWhatItCanAndRefusesWhatIsNotAList) {
    struct Case {
        const char* body;
        bool readable;
        std::optional<std::string> locality, name;
        std::optional<Coordinate> location;
    };
    // The readable rows show that bad fields are dropped one by one: "NaN" is not finite, "95" is
    // beyond 90 degrees and "1.5x" has a tail, so each loses its location but still yields a
    // place. The refused rows are an object at the top, a list of numbers, an empty body and a
    // string that is not valid UTF-8.
    const Case cases[] = {
        {R"([{"lat":"53.35","lon":"-6.26","name":"Dublin","address":{"city":"Dublin"}}])", true, "Dublin", "Dublin",
         Coordinate{53.35, -6.26}},
        {R"([{"lat":"51.5","lon":"-0.1","name":"10 Downing Street","address":{"road":"Downing Street","city":"London"}}])",
         true, "London", "10 Downing Street", Coordinate{51.5, -0.1}},
        {R"([{"lat":48.1,"lon":11.6,"name":"","address":{"town":"Ort"}}])", true, "Ort", std::nullopt,
         Coordinate{48.1, 11.6}},
        {R"([{"lat":"NaN","lon":"10","name":"Nowhere"}])", true, std::nullopt, "Nowhere", std::nullopt},
        {R"([{"lat":"95","lon":"10"}])", true, std::nullopt, std::nullopt, std::nullopt},
        {R"([{"lat":"1.5x","lon":"10"}])", true, std::nullopt, std::nullopt, std::nullopt},
        {R"([{"lat":["1"],"lon":{},"name":7,"address":"here"}])", true, std::nullopt, std::nullopt, std::nullopt},
        {R"({"error":"busy"})", false, {}, {}, {}},
        {R"([1,2])", false, {}, {}, {}},
        {"", false, {}, {}, {}},
        {"[{\"name\":\"\xff\"}]", false, {}, {}, {}},
    };
    for (const auto& c : cases) {
        auto places = NominatimGeocoder::parseReply(c.body);
        ASSERT_EQ(places.has_value(), c.readable) << c.body;
        // A refused reply has no places to compare, so its remaining expectations are not looked
        // at.
        if (!places) continue;
        ASSERT_EQ(places->size(), 1u) << c.body;
        EXPECT_EQ((*places)[0].locality, c.locality) << c.body;
        EXPECT_EQ((*places)[0].name, c.name) << c.body;
        EXPECT_EQ((*places)[0].location, c.location) << c.body;
    }
}

TEST(NominatimReplyTest, AcceptLanguageFollowsTheLocale) {
    EXPECT_EQ(NominatimGeocoder::acceptLanguageFor("en_GB.UTF-8"), "en-GB,en;q=0.9");
    // The cut falls at the first "." or "@", so the codeset and the modifier go together.
    EXPECT_EQ(NominatimGeocoder::acceptLanguageFor("nb_NO.UTF-8@euro"), "nb-NO,nb;q=0.9");
    EXPECT_EQ(NominatimGeocoder::acceptLanguageFor("de"), "de");
    // The codeset is removed before the comparison with "C", so this counts as the plain C locale
    // and yields no header.
    EXPECT_EQ(NominatimGeocoder::acceptLanguageFor("C.UTF-8"), "");
    EXPECT_EQ(NominatimGeocoder::acceptLanguageFor("POSIX"), "");
    // The line break fails the lowercase test, and the result is empty rather than a shortened
    // language.
    EXPECT_EQ(NominatimGeocoder::acceptLanguageFor("e\r\nvil"), "");
}

}  // namespace
}  // namespace pelko::platform
