/*
 * Keeps a sample only when the percentage changes and derives the hourly drain from the first and
 * last samples kept.
 */
#include "monitors/drain_tracker.h"

#include <algorithm>

namespace pelko {

void DrainTracker::record(int percent, Date at) {
    if (!samples.empty() && samples.back().percent == percent) return;
    samples.push_back({at, percent});
    std::erase_if(samples, [at](const Sample& s) { return at - s.date > 3600; });
}

std::optional<double> DrainTracker::perHour(Date now) const {
    if (samples.empty()) return std::nullopt;
    double age = now - samples.front().date;
    if (age < 1800) return std::nullopt;
    if (samples.back().percent >= samples.front().percent) return std::nullopt;
    // From 80 to 74 in 2700 s: 6 / 0.75 = 8 percent an hour.
    return (samples.front().percent - samples.back().percent) / (age / 3600);
}

}  // namespace pelko
