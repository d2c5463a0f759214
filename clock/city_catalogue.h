// The cities a user can add to the world clock: every zone identifier that names a place,
// plus further cities that share a zone with another. Built once, sorted by name, and
// searched ignoring case and accents.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/time_zone.h"

namespace pelko {

class CityCatalogue {
public:
    struct Entry {
        std::string name;
        std::string region;
        platform::TimeZone timeZone;
        std::string id() const { return name + "@" + timeZone.identifier(); }
        bool operator==(const Entry&) const = default;
    };

    CityCatalogue() = delete;

    static const std::vector<Entry>& all();
    // Names that begin with the query first, then names that contain it; at most `limit`.
    static std::vector<Entry> search(std::string_view query, int limit);
    // The zone of the catalogue's city nearest to the point, when one lies within the distance;
    // with a country code (ISO 3166, "FR"), only that country's cities count, when it has any,
    // and a country of one zone has it at any distance.
    static std::optional<platform::TimeZone> zoneNear(platform::Coordinate point, double withinKm,
                                                      std::string_view country = {});

    // Entries for the given zone identifiers and extra (name, zone) pairs, sorted; all() uses the system's.
    static std::vector<Entry> build(const std::vector<std::string>& identifiers,
                                    const std::vector<std::pair<std::string, std::string>>& extras);
    static const std::vector<std::pair<std::string, std::string>> extraCities;
};

}  // namespace pelko
