// Property-list values: what the user defaults store.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "platform/clock.h"

namespace pelko::platform {

struct PropertyValue;
using PropertyArray = std::vector<PropertyValue>;
using PropertyDictionary = std::map<std::string, PropertyValue>;
using Bytes = std::vector<uint8_t>;

struct DateValue {
    Date seconds = 0;
    bool operator==(const DateValue&) const = default;
};

struct PropertyValue {
    using Storage = std::variant<bool, int64_t, double, std::string, Bytes, DateValue, PropertyArray, PropertyDictionary>;
    Storage value;

    PropertyValue() : value(false) {}
    PropertyValue(bool b) : value(b) {}
    PropertyValue(int i) : value(int64_t{i}) {}
    PropertyValue(int64_t i) : value(i) {}
    PropertyValue(double d) : value(d) {}
    PropertyValue(const char* s) : value(std::string(s)) {}
    PropertyValue(std::string s) : value(std::move(s)) {}
    PropertyValue(Bytes b) : value(std::move(b)) {}
    PropertyValue(DateValue d) : value(d) {}
    PropertyValue(PropertyArray a) : value(std::move(a)) {}
    PropertyValue(PropertyDictionary d) : value(std::move(d)) {}
    static PropertyValue stringArray(const std::vector<std::string>& items);

    template <class T>
    bool is() const { return std::holds_alternative<T>(value); }
    template <class T>
    const T* get() const { return std::get_if<T>(&value); }

    // Readings in the manner of the user defaults: numbers convert among themselves,
    // strings that spell a number or a truth value convert; anything else is empty.
    std::optional<bool> asBool() const;
    std::optional<int64_t> asInteger() const;
    std::optional<double> asDouble() const;
    std::optional<std::string> asString() const;
    // An array holding only strings; anything else is none.
    std::optional<std::vector<std::string>> asStringArray() const;

    bool operator==(const PropertyValue&) const = default;
};

}  // namespace pelko::platform
