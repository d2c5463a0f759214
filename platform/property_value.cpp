/*
 * Builds string arrays and reads a stored variant as another type. The conversions try the
 * alternative that already has the wanted type, then those that can be turned into it, and give an
 * empty optional when none fits. Numeric text goes through one parser, and a real bound for an
 * integer through one clamping step.
 */
#include "platform/property_value.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace pelko::platform {

PropertyValue PropertyValue::stringArray(const std::vector<std::string>& items) {
    PropertyArray a;
    a.reserve(items.size());
    for (auto& s : items) a.emplace_back(s);
    return PropertyValue(std::move(a));
}

namespace {
// strtod needs only a leading number: "12abc" gives 12, while "abc" leaves `end` at the start and
// gives none. It also accepts "inf" and "nan", so asInteger checks the result again.
std::optional<double> parseNumber(const std::string& s) {
    if (s.empty()) return std::nullopt;
    char* end = nullptr;
    double d = std::strtod(s.c_str(), &end);
    if (end == s.c_str()) return std::nullopt;
    return d;
}

// A real read as an integer: truncated toward zero, and held at the ends of the range.
std::optional<int64_t> integerFrom(double d) {
    if (std::isnan(d)) return std::nullopt;
    // 2^63 is one past the largest int64_t and exact as a double; casting it or anything above
    // would be undefined.
    if (d >= 0x1p63) return std::numeric_limits<int64_t>::max();
    if (d < -0x1p63) return std::numeric_limits<int64_t>::min();
    return static_cast<int64_t>(d);
}
}  // namespace

std::optional<bool> PropertyValue::asBool() const {
    if (auto b = get<bool>()) return *b;
    if (auto i = get<int64_t>()) return *i != 0;
    if (auto d = get<double>()) return *d != 0;
    if (auto s = get<std::string>()) {
        if (*s == "YES" || *s == "yes" || *s == "true" || *s == "TRUE") return true;
        if (*s == "NO" || *s == "no" || *s == "false" || *s == "FALSE") return false;
        // Comes after the words, so "0.5" is true, "0" is false and "maybe" is empty.
        if (auto n = parseNumber(*s)) return *n != 0;
    }
    return std::nullopt;
}

std::optional<int64_t> PropertyValue::asInteger() const {
    if (auto i = get<int64_t>()) return *i;
    if (auto b = get<bool>()) return *b ? 1 : 0;
    // Infinity gives none, whereas a finite 1e30 is held at the maximum.
    if (auto d = get<double>(); d && std::isfinite(*d)) return integerFrom(*d);
    if (auto s = get<std::string>()) {
        if (auto n = parseNumber(*s); n && std::isfinite(*n)) return integerFrom(*n);
    }
    return std::nullopt;
}

std::optional<double> PropertyValue::asDouble() const {
    if (auto d = get<double>()) return *d;
    if (auto i = get<int64_t>()) return static_cast<double>(*i);
    if (auto b = get<bool>()) return *b ? 1.0 : 0.0;
    if (auto s = get<std::string>()) return parseNumber(*s);
    return std::nullopt;
}

std::optional<std::string> PropertyValue::asString() const {
    if (auto s = get<std::string>()) return *s;
    return std::nullopt;
}

std::optional<std::vector<std::string>> PropertyValue::asStringArray() const {
    auto a = get<PropertyArray>();
    if (!a) return std::nullopt;
    std::vector<std::string> out;
    out.reserve(a->size());
    for (auto& v : *a) {
        auto s = v.get<std::string>();
        // One element of another type voids the whole result; an empty array still gives an empty
        // list.
        if (!s) return std::nullopt;
        out.push_back(*s);
    }
    return out;
}

}  // namespace pelko::platform
