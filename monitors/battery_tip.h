// The three battery tips and the rule that picks the next one from a snapshot of conditions.
#pragma once

#include <optional>
#include <set>
#include <string_view>

namespace pelko {

enum class BatteryTip { brightness, fastDrain, runningLow };

namespace battery_tip {
inline constexpr BatteryTip allCases[] = {BatteryTip::brightness, BatteryTip::fastDrain, BatteryTip::runningLow};
std::string_view rawName(BatteryTip tip);
std::optional<BatteryTip> parse(std::string_view name);

struct Conditions {
    int percent = 0;
    std::optional<float> brightness;  // none when the brightness cannot be controlled
    double brightnessSteadyFor = 0;   // seconds since it last changed
    std::optional<double> drainPerHour;
    int hour = 0;  // 0…23, local
    bool operator==(const Conditions&) const = default;
};

// The first tip, in declaration order, not yet shown whose rule holds; 20 % or less gets none.
std::optional<BatteryTip> next(const Conditions& conditions, const std::set<BatteryTip>& alreadyShown);
}  // namespace battery_tip

}  // namespace pelko
