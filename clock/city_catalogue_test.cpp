/*
 * Checks text search, the building of the list and the lookup by position. The building test
 * passes in its own identifiers, while the others use the full catalogue or the library's
 * locations, so their expected names rest on the installed time zone data.
 */
#include "clock/city_catalogue.h"

#include <gtest/gtest.h>

namespace pelko {
namespace {

// Gives an empty string when nothing is found, so a failed search shows as a mismatch instead of
// reading the front of an empty vector.
std::string firstName(const char* query) {
    auto found = CityCatalogue::search(query, 8);
    return found.empty() ? std::string() : found.front().name;
}

TEST(CityCatalogueTest, SearchFindsByPrefixSharedZonesAndWithoutAccents) {
    EXPECT_EQ(firstName("dubl"), "Dublin");
    auto sf = CityCatalogue::search("san fran", 8);
    ASSERT_FALSE(sf.empty());
    EXPECT_EQ(sf.front().name, "San Francisco");
    EXPECT_EQ(sf.front().timeZone.identifier(), "America/Los_Angeles");
    EXPECT_EQ(sf.front().region, "America");
    EXPECT_EQ(firstName("brasilia"), "Brasília");
    EXPECT_EQ(firstName("  BRASÍLIA\t"), "Brasília");
}

TEST(CityCatalogueTest, BlankAndUnmatchedQueriesFindNothing) {
    EXPECT_TRUE(CityCatalogue::search("  ", 8).empty());
    EXPECT_TRUE(CityCatalogue::search("zzzz", 8).empty());
    // This query does match a city; the limit of 0 alone empties the result.
    EXPECT_TRUE(CityCatalogue::search("dubl", 0).empty());
}

TEST(CityCatalogueTest, ContainedMatchesComeAfterPrefixes) {
    auto found = CityCatalogue::search("york", 50);
    ASSERT_FALSE(found.empty());
    // Set at the first name that does not begin with "York"; a prefix match after that point
    // breaks the order.
    bool seenContaining = false;
    bool newYork = false;
    for (const auto& e : found) {
        bool prefix = e.name.rfind("York", 0) == 0;
        if (!prefix) seenContaining = true;
        EXPECT_FALSE(prefix && seenContaining) << e.name;
        newYork = newYork || e.name == "New York";
    }
    EXPECT_TRUE(newYork);
    // Both "Delhi" and "New Delhi" match, so the limit is what leaves one.
    EXPECT_EQ(CityCatalogue::search("delhi", 1).size(), 1u);
}

TEST(CityCatalogueTest, BuildingSplitsIdentifiersAndSorts) {
    // Three of six inputs survive: "GMT" has one part, and "Mars/Base" and "Sea/Deep" are not
    // zones.
    auto entries = CityCatalogue::build({"GMT", "America/Argentina/Buenos_Aires", "Europe/London", "Mars/Base"},
                                        {{"Edinburgh", "Europe/London"}, {"Atlantis", "Sea/Deep"}});
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0].name, "Buenos Aires");
    EXPECT_EQ(entries[0].region, "America");
    EXPECT_EQ(entries[1].name, "Edinburgh");
    EXPECT_EQ(entries[1].region, "Europe");
    EXPECT_EQ(entries[2].name, "London");
    EXPECT_EQ(entries[2].id(), "London@Europe/London");
}

TEST(CityCatalogueTest, EveryExtraCityIsInTheCatalogue) {
    // Adding or removing an extra city means changing this number too.
    EXPECT_EQ(CityCatalogue::extraCities.size(), 62u);
    const auto& all = CityCatalogue::all();
    for (const auto& [name, zone] : CityCatalogue::extraCities) {
        // Building skips unknown zones without a word, so a misspelt identifier in the table shows
        // up here.
        bool present = std::any_of(all.begin(), all.end(), [&](const auto& e) { return e.name == name && e.timeZone.identifier() == zone; });
        EXPECT_TRUE(present) << name;
    }
}

TEST(CityCatalogueTest, ThePlaceNearestAPointNamesItsZone) {
    struct Case {
        platform::Coordinate point;
        const char* country;
        const char* zone;
    };
    // The point 48.58, 7.75 is nearest to Busingen, and "FR" moves it to Paris while the unknown
    // "XX" changes nothing. The point at 69.65 lies over 1000 km from Oslo and is found because
    // Norway has a single zone. The last case, in mid-Atlantic, has no city in range.
    for (auto [point, country, zone] :
         {Case{{59.91, 10.74}, "NO", "Europe/Oslo"}, Case{{53.35, -6.26}, "", "Europe/Dublin"},
          Case{{39.74, -104.99}, "US", "America/Denver"}, Case{{-33.87, 151.21}, "AU", "Australia/Sydney"},
          Case{{69.65, 18.96}, "NO", "Europe/Oslo"}, Case{{48.58, 7.75}, "", "Europe/Busingen"},
          Case{{48.58, 7.75}, "FR", "Europe/Paris"}, Case{{48.58, 7.75}, "XX", "Europe/Busingen"},
          Case{{30, -40}, "", ""}}) {
        auto found = CityCatalogue::zoneNear(point, 1000, country);
        EXPECT_EQ(found ? found->identifier() : "", zone) << point.latitude << "," << point.longitude << " " << country;
    }
    EXPECT_FALSE(CityCatalogue::zoneNear({59.91, 10.74}, 0.5));
}

}  // namespace
}  // namespace pelko
