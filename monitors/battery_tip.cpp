/*
 * Turns tips into names and back, and tests the rule of each tip not yet shown in the order of
 * allCases, so the earlier one wins when several hold.
 */
#include "monitors/battery_tip.h"

namespace pelko::battery_tip {

std::string_view rawName(BatteryTip tip) {
    switch (tip) {
        case BatteryTip::brightness: return "brightness";
        case BatteryTip::fastDrain: return "fastDrain";
        case BatteryTip::runningLow: return "runningLow";
    }
    return "";
}

std::optional<BatteryTip> parse(std::string_view name) {
    for (auto t : allCases)
        if (rawName(t) == name) return t;
    return std::nullopt;
}

std::optional<BatteryTip> next(const Conditions& c, const std::set<BatteryTip>& alreadyShown) {
    if (c.percent < 21) return std::nullopt;
    for (auto tip : allCases) {
        if (alreadyShown.contains(tip)) continue;
        bool applies = false;
        switch (tip) {
            case BatteryTip::brightness: {
                // Single-precision limits, as the brightness itself is.
                float limit = (c.hour >= 6 && c.hour <= 19) ? 0.70f : 0.45f;
                // An unknown brightness never applies. A steady 0.6 applies at hour 20, over 0.45,
                // but not at hour 12, under 0.70.
                applies = c.brightness && c.brightnessSteadyFor >= 120 && *c.brightness > limit;
                break;
            }
            case BatteryTip::fastDrain: applies = c.drainPerHour && *c.drainPerHour >= 15; break;
            // The check at the top leaves 21 to 35 percent here.
            case BatteryTip::runningLow: applies = c.percent < 36; break;
        }
        if (applies) return tip;
    }
    return std::nullopt;
}

}  // namespace pelko::battery_tip
