// One capacity reading a day, kept under "batteryHistory" in the user defaults, so the health
// page can tell how much the battery lost since a month. The value is data holding a JSON list,
// oldest first, of {"date", "full", "cycles"}: the date in seconds since 2001-01-01 00:00 UTC,
// the full charge in mAh and the cycle count; at most one entry per calendar day and the newest
// 1500 entries.
#pragma once

#include <optional>
#include <vector>

#include "monitors/battery_detail.h"
#include "platform/defaults.h"
#include "platform/time_zone.h"

namespace pelko {

struct BatteryHistory {
    struct Day {
        Date date = 0;
        int full = 0;
        int cycles = 0;
        bool operator==(const Day&) const = default;
    };
    static constexpr const char* key = "batteryHistory";
    static constexpr size_t limit = 1500;

    // Empty when there is nothing readable.
    static std::vector<Day> load(platform::Defaults& defaults);
    // Adds today's reading unless the last entry is from the same day (in `zone`) or later.
    static void note(const std::optional<BatteryDetail>& detail, Date now, platform::Defaults& defaults,
                     const platform::TimeZone& zone = platform::TimeZone::current());
};

}  // namespace pelko
