/*
 * Maps what the closed notch shows to raw names and back through one table, and gives the live
 * activities their titles.
 */
#include "core/notch_presentation.h"

#include <array>

#include "platform/raw_names.h"

namespace pelko {

namespace {
// Indexed by the enum's numeric value, so the order must follow NotchPresentation::Value: call is
// 11 and names[11] is "call". A value added in the middle of the enum needs its name at the same
// place.
constexpr std::array<std::string_view, 19> names{
    "closed", "music", "timer", "focus",    "stopwatch", "volume",   "brightness", "airpods", "battery", "alert",
    "open",   "call",  "event", "download", "rain",      "charging", "awake",      "song",    "agent"};
}  // namespace

std::string_view NotchPresentation::rawName() const {
    return names[static_cast<size_t>(value)];
}

std::optional<NotchPresentation> parseNotchPresentation(std::string_view raw) {
    return parseRawName<NotchPresentation>(names, raw);
}

std::string_view NotchPresentation::activityTitle() const {
    switch (value) {
        case music:
            return "Music";
        case timer:
            return "Timer";
        case focus:
            return "Focus session";
        case stopwatch:
            return "Stopwatch";
        case call:
            return "Calls";
        case event:
            return "Next event";
        case download:
            return "Downloads";
        case rain:
            return "Rain";
        case charging:
            return "Charging";
        case awake:
            return "Stay awake";
        case agent:
            return "AI at work";
        // Values such as volume, open and song land here. A new live activity needs its own case
        // above, or it gets the empty title.
        default:
            return "";
    }
}

const std::vector<NotchPresentation>& NotchPresentation::allCases() {
    static const std::vector<NotchPresentation> all = allRawCases<NotchPresentation>(names);
    return all;
}

}  // namespace pelko
