/*
 * Maps each live activity to its raw name and symbol through two tables indexed by the enum value,
 * so both must keep the enum's order. Parsing and the list of all cases read the name table, and
 * the sets for launch are built from those.
 */
#include "notch/live_extra.h"

#include <array>

#include "platform/raw_names.h"

namespace pelko {

namespace {
// Saved choices hold these names, so a renamed entry would no longer be recognised in them.
constexpr std::array<std::string_view, 8> names{"pairs", "song", "event", "call", "agent", "charging", "rain", "done"};
constexpr std::array<std::string_view, 8> symbols{"airpods",
                                                  "music.note",
                                                  "calendar",
                                                  "video.fill",
                                                  "chevron.left.forwardslash.chevron.right",
                                                  "bolt.fill",
                                                  "cloud.rain.fill",
                                                  "checkmark.circle.fill"};
}  // namespace

std::string_view LiveExtra::rawName() const {
    return names[static_cast<size_t>(value)];
}
std::string_view LiveExtra::symbol() const {
    return symbols[static_cast<size_t>(value)];
}

std::optional<LiveExtra> parseLiveExtra(std::string_view raw) {
    return parseRawName<LiveExtra>(names, raw);
}

const std::vector<LiveExtra>& LiveExtra::allCases() {
    static const std::vector<LiveExtra> all = allRawCases<LiveExtra>(names);
    return all;
}

const std::set<LiveExtra>& LiveExtra::starters() {
    static const std::set<LiveExtra> set(allCases().begin(), allCases().end());
    return set;
}

std::set<LiveExtra> LiveExtra::initial(const std::optional<std::vector<std::string>>& saved, bool hasUsedPelko) {
    // Tested before hasUsedPelko: {"song", "later"} gives song alone, and {"later"} gives an empty
    // set rather than a default.
    if (saved) return knownNames<LiveExtra>(*saved, parseLiveExtra);
    if (hasUsedPelko) return {pairs};
    return starters();
}

}  // namespace pelko
