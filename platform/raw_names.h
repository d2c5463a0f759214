// Helpers for closed sets stored by raw name: a table of names in declaration order gives the
// parse (exact, case-sensitive) and the list of all cases.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace pelko {

template <class E, size_t N>
std::optional<E> parseRawName(const std::array<std::string_view, N>& names, std::string_view raw) {
    for (size_t i = 0; i < N; ++i)
        if (names[i] == raw) return E(static_cast<typename E::Value>(i));
    return std::nullopt;
}

template <class E, size_t N>
std::vector<E> allRawCases(const std::array<std::string_view, N>&) {
    std::vector<E> all;
    for (size_t i = 0; i < N; ++i) all.push_back(E(static_cast<typename E::Value>(i)));
    return all;
}

// The cases of the names that parse; the others (from an older or newer version) are dropped.
template <class E, class Parse>
std::set<E> knownNames(const std::vector<std::string>& names, Parse parse) {
    std::set<E> known;
    for (const auto& name : names)
        if (auto e = parse(name)) known.insert(*e);
    return known;
}

}  // namespace pelko
