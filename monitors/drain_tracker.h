// The last hour of battery percentages while on battery, and the drain rate they give.
// The notch view model keeps one and empties it whenever the charger is connected.
#pragma once

#include <optional>
#include <vector>

#include "platform/clock.h"

namespace pelko {

struct DrainTracker {
    struct Sample {
        Date date = 0;
        int percent = 0;
        bool operator==(const Sample&) const = default;
    };
    std::vector<Sample> samples;  // oldest first

    // Adds a sample unless the level is unchanged, then forgets samples more than an hour older.
    void record(int percent, Date at);
    // Percent an hour from the oldest sample up to now; none before half an hour or when the level did not fall.
    std::optional<double> perHour(Date now) const;
    bool operator==(const DrainTracker&) const = default;
};

}  // namespace pelko
