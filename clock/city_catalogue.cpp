/*
 * Turns zone identifiers and a hand-kept table of further cities into one sorted list of names,
 * regions and zones, and answers two kinds of lookup. Text search walks that list, which is built
 * when first asked for and then kept. The lookup by position does not use the list: it walks the
 * time zone library's own table of locations. Both inputs of the list pass through the same zone
 * lookup, so a pair whose zone cannot be found is left out silently.
 */
#include "clock/city_catalogue.h"

#include <algorithm>
#include <limits>

#include "platform/locale_text.h"

namespace pelko {

namespace {

std::vector<std::string> parts(const std::string& identifier) { return platform::TimeZone::identifierParts(identifier); }

// Identifiers write a space as an underscore: "Buenos_Aires" becomes "Buenos Aires".
std::string spaced(std::string text) {
    std::replace(text.begin(), text.end(), '_', ' ');
    return text;
}

// Strips spaces and tabs at both ends. Text of nothing else returns early, because substr would
// throw if npos reached it as a start.
std::string trimmed(std::string_view text) {
    size_t first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) return {};
    size_t last = text.find_last_not_of(" \t");
    return std::string(text.substr(first, last - first + 1));
}

}  // namespace

const std::vector<std::pair<std::string, std::string>> CityCatalogue::extraCities = {
    {"San Francisco", "America/Los_Angeles"}, {"Seattle", "America/Los_Angeles"},
    {"San Diego", "America/Los_Angeles"},     {"Las Vegas", "America/Los_Angeles"},
    {"Portland", "America/Los_Angeles"},      {"Salt Lake City", "America/Denver"},
    {"Austin", "America/Chicago"},            {"Dallas", "America/Chicago"},
    {"Houston", "America/Chicago"},           {"Minneapolis", "America/Chicago"},
    {"New Orleans", "America/Chicago"},       {"Nashville", "America/Chicago"},
    {"Boston", "America/New_York"},           {"Washington, D.C.", "America/New_York"},
    {"Miami", "America/New_York"},            {"Atlanta", "America/New_York"},
    {"Philadelphia", "America/New_York"},     {"Montreal", "America/Toronto"},
    {"Ottawa", "America/Toronto"},            {"Calgary", "America/Edmonton"},
    {"Rio de Janeiro", "America/Sao_Paulo"},  {"Brasília", "America/Sao_Paulo"},
    {"Edinburgh", "Europe/London"},           {"Manchester", "Europe/London"},
    {"Belfast", "Europe/London"},             {"Cork", "Europe/Dublin"},
    {"Galway", "Europe/Dublin"},              {"Barcelona", "Europe/Madrid"},
    {"Milan", "Europe/Rome"},                 {"Munich", "Europe/Berlin"},
    {"Frankfurt", "Europe/Berlin"},           {"Hamburg", "Europe/Berlin"},
    {"Geneva", "Europe/Zurich"},              {"Lyon", "Europe/Paris"},
    {"Saint Petersburg", "Europe/Moscow"},    {"Ankara", "Europe/Istanbul"},
    {"Abu Dhabi", "Asia/Dubai"},              {"Doha", "Asia/Qatar"},
    {"Jeddah", "Asia/Riyadh"},                {"Tel Aviv", "Asia/Jerusalem"},
    {"Mumbai", "Asia/Kolkata"},               {"New Delhi", "Asia/Kolkata"},
    {"Delhi", "Asia/Kolkata"},                {"Bengaluru", "Asia/Kolkata"},
    {"Chennai", "Asia/Kolkata"},              {"Hyderabad", "Asia/Kolkata"},
    {"Islamabad", "Asia/Karachi"},            {"Lahore", "Asia/Karachi"},
    {"Hanoi", "Asia/Ho_Chi_Minh"},            {"Beijing", "Asia/Shanghai"},
    {"Shenzhen", "Asia/Shanghai"},            {"Guangzhou", "Asia/Shanghai"},
    {"Osaka", "Asia/Tokyo"},                  {"Kyoto", "Asia/Tokyo"},
    {"Busan", "Asia/Seoul"},                  {"Canberra", "Australia/Sydney"},
    {"Gold Coast", "Australia/Brisbane"},     {"Wellington", "Pacific/Auckland"},
    {"Christchurch", "Pacific/Auckland"},     {"Cape Town", "Africa/Johannesburg"},
    {"Abuja", "Africa/Lagos"},                {"Marrakesh", "Africa/Casablanca"},
};

std::vector<CityCatalogue::Entry> CityCatalogue::build(const std::vector<std::string>& identifiers,
                                                       const std::vector<std::pair<std::string, std::string>>& extras) {
    std::vector<Entry> entries;
    for (const auto& id : identifiers) {
        auto pieces = parts(id);
        // An identifier of a single part, such as "GMT", names no place.
        if (pieces.size() < 2) continue;
        auto zone = platform::TimeZone::named(id);
        if (!zone) continue;
        // The last part is the city and the first the region; anything between is dropped, so
        // "America/Argentina/Buenos_Aires" gives "Buenos Aires" in "America".
        entries.push_back(Entry{spaced(pieces.back()), spaced(pieces.front()), *zone});
    }
    for (const auto& [name, id] : extras) {
        auto zone = platform::TimeZone::named(id);
        if (!zone) continue;
        auto pieces = parts(id);
        // The name comes from the table, the region from the zone: "Edinburgh" with
        // "Europe/London" gets the region "Europe".
        entries.push_back(Entry{name, pieces.empty() ? id : pieces.front(), *zone});
    }
    // Stable, so names that compare equal stay in the order they were added, identifiers before
    // extras.
    std::stable_sort(entries.begin(), entries.end(),
                     [](const Entry& a, const Entry& b) { return platform::localizedCaseInsensitiveLess(a.name, b.name); });
    return entries;
}

const std::vector<CityCatalogue::Entry>& CityCatalogue::all() {
    // Built on the first call only; later calls return a reference to the same vector.
    static const std::vector<Entry> entries = build(platform::TimeZone::knownIdentifiers(), extraCities);
    return entries;
}

std::vector<CityCatalogue::Entry> CityCatalogue::search(std::string_view query, int limit) {
    // Query and names are folded alike, so "brasilia" and "BRASÍLIA" both find "Brasília".
    std::string folded = platform::foldForSearch(trimmed(query));
    // An empty query would be a prefix of every name, and a negative limit would become huge in
    // the cast to size_t below.
    if (folded.empty() || limit <= 0) return {};
    // Each list keeps the catalogue's order, so the result is sorted within the prefix matches and
    // again within the rest.
    std::vector<Entry> prefixed, containing;
    for (const auto& e : all()) {
        std::string name = platform::foldForSearch(e.name);
        // Searching backwards from position 0 tests the start of the name alone.
        if (name.rfind(folded, 0) == 0) prefixed.push_back(e);
        else if (name.find(folded) != std::string::npos) containing.push_back(e);
    }
    prefixed.insert(prefixed.end(), containing.begin(), containing.end());
    // Cut after joining, so names that merely contain the query get just the places the prefix
    // matches leave free.
    if (prefixed.size() > size_t(limit)) prefixed.erase(prefixed.begin() + limit, prefixed.end());
    return prefixed;
}

std::optional<platform::TimeZone> CityCatalogue::zoneNear(platform::Coordinate point, double withinKm,
                                                          std::string_view country) {
    const auto& locations = platform::TimeZone::knownLocations();
    // A code that no location carries counts zero and is then ignored, as if no country had been
    // given.
    auto inCountry = country.empty() ? 0 : std::count_if(locations.begin(), locations.end(), [&](const auto& l) {
        return l.country == country;
    });
    bool countryKnown = inCountry > 0;
    // A country with one zone has it everywhere, however far from its principal city.
    if (inCountry == 1) withinKm = std::numeric_limits<double>::infinity();
    const std::string* best = nullptr;
    // Starting at the limit lets one comparison check both the range and the nearest so far. A
    // city exactly at the limit counts, and of two equally near the later one wins.
    double bestKm = withinKm;
    for (const auto& l : locations) {
        if (countryKnown && l.country != country) continue;
        double km = platform::distanceKm(point, l.coordinate);
        if (km <= bestKm) {
            bestKm = km;
            best = &l.identifier;
        }
    }
    if (!best) return std::nullopt;
    return platform::TimeZone::named(*best);
}

}  // namespace pelko
