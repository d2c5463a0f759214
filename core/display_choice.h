// Which screen carries the notch panel: the user's choice (stored by raw name) and the rule
// that turns it into one of the connected screens.
#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "platform/geometry.h"
#include "platform/screens.h"

namespace pelko {

struct DisplayChoice {
    enum Value {
        builtIn,  // the machine's own screen
        main,     // the first screen of the system's list, the one with the menu bar
        pointer,  // the screen the pointer is on
    };
    constexpr DisplayChoice(Value v) : value(v) {}
    constexpr operator Value() const { return value; }

    std::string_view rawName() const;
    std::string_view id() const { return rawName(); }
    static const std::vector<DisplayChoice>& allCases();

    // The screen for a choice, the pointer in global coordinates; none only for an empty list.
    static std::optional<platform::ScreenInfo> pick(DisplayChoice choice,
                                                    const std::vector<platform::ScreenInfo>& screens, Point pointer);

    Value value;
};

std::optional<DisplayChoice> parseDisplayChoice(std::string_view raw);

}  // namespace pelko
