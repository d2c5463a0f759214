// The optional live activities the user switches on, by raw name. The settings store keeps
// the chosen set under `liveExtras` as a sorted array of these names.
#pragma once

#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace pelko {

struct LiveExtra {
    enum Value { pairs, song, event, call, agent, charging, rain, done };
    constexpr LiveExtra(Value v) : value(v) {}
    constexpr operator Value() const { return value; }

    std::string_view rawName() const;
    std::string_view id() const { return rawName(); }
    // The symbol its activity shows in the notch.
    std::string_view symbol() const;

    static const std::vector<LiveExtra>& allCases();
    // A new user's set: all eight.
    static const std::set<LiveExtra>& starters();
    // The set at launch: a saved array decides alone (its known names, even none); with nothing
    // saved, pairs alone for an earlier user and the starters for a new one.
    static std::set<LiveExtra> initial(const std::optional<std::vector<std::string>>& saved, bool hasUsedPelko);

    Value value;
};

std::optional<LiveExtra> parseLiveExtra(std::string_view raw);

}  // namespace pelko
