/*
 * Turns the stored display choice into one of the connected screens and converts choices to and
 * from their raw names. pick() works out two candidates up front, the first screen and the first
 * built-in one, and the choice then decides between them or searches by the pointer.
 */
#include "core/display_choice.h"

#include <array>

#include "platform/raw_names.h"

namespace pelko {

namespace {
// Must keep the order of DisplayChoice::Value, which rawName() uses as the index.
constexpr std::array<std::string_view, 3> names{"builtIn", "main", "pointer"};
}  // namespace

std::string_view DisplayChoice::rawName() const {
    return names[static_cast<size_t>(value)];
}
std::optional<DisplayChoice> parseDisplayChoice(std::string_view raw) {
    return parseRawName<DisplayChoice>(names, raw);
}

const std::vector<DisplayChoice>& DisplayChoice::allCases() {
    static const std::vector<DisplayChoice> all = allRawCases<DisplayChoice>(names);
    return all;
}

std::optional<platform::ScreenInfo> DisplayChoice::pick(DisplayChoice choice,
                                                        const std::vector<platform::ScreenInfo>& screens,
                                                        Point pointerAt) {
    std::optional<platform::ScreenInfo> first;
    if (!screens.empty()) first = screens.front();
    std::optional<platform::ScreenInfo> builtInScreen;
    for (const auto& s : screens)
        if (s.builtIn) {
            // If several screens are marked built-in, the first in the list counts.
            builtInScreen = s;
            break;
        }
    switch (choice) {
        case builtIn:
            return builtInScreen ? builtInScreen : first;
        case main:
            return first;
        case pointer:
            // Where frames overlap, the earlier screen in the list wins.
            for (const auto& s : screens)
                if (s.frame.contains(pointerAt)) return s;
            return builtInScreen ? builtInScreen : first;
    }
    // Each case above returns, so only a value outside the enumeration gets here.
    return first;
}

}  // namespace pelko
