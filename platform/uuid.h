// Random (version 4) identifiers: alerts, buttons, progress entries and temporary file names.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace pelko {

struct Uuid {
    std::array<uint8_t, 16> bytes{};

    // A fresh random identifier.
    static Uuid make();
    // Upper-case text with hyphens, as the platform writes it ("E621E1F8-C36C-495A-93FC-0C247A3E6E5F").
    std::string text() const;
    bool operator==(const Uuid&) const = default;
    auto operator<=>(const Uuid&) const = default;
};

}  // namespace pelko
