// The six moments by raw name, in their declared order (also the order of all kinds). The
// moments model refers to this type as its `Kind`; the settings store keeps the enabled set.
#pragma once

#include <optional>
#include <string_view>
#include <vector>

namespace pelko {

struct MomentKind {
    enum Value { morning, ready, timeLeft, followUp, leave, windDown };
    constexpr MomentKind(Value v) : value(v) {}
    constexpr operator Value() const { return value; }

    std::string_view rawName() const;
    static const std::vector<MomentKind>& allCases();

    Value value;
};

std::optional<MomentKind> parseMomentKind(std::string_view raw);

}  // namespace pelko
