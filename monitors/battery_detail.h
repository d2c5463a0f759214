// The health of the machine's battery beyond its percentage: capacities against the design,
// cycles, voltage, the power flowing in or out, the temperature, the charger, time left and
// when it was made. Read on demand from the battery registry (the health page every 5 s, the
// device batteries on each refresh); the picture modes and the self-test build details from
// dictionaries of their own. Every field is none when the battery did not give a usable value.
#pragma once

#include <optional>
#include <string>

#include "platform/clock.h"
#include "platform/property_value.h"

namespace pelko {

struct BatteryDetail {
    std::optional<int> now;     // mAh held now
    std::optional<int> full;    // mAh at a full charge
    std::optional<int> design;  // mAh when new
    std::optional<int> cycles;
    std::optional<int> ratedCycles;  // the cycles it is made for
    std::optional<double> volts;
    std::optional<double> flow;  // W, positive while it takes charge, negative while it gives it
    std::optional<double> load;  // W the whole machine draws
    std::optional<double> celsius;
    std::optional<std::string> charger;
    std::optional<int> chargerWatts;
    std::optional<int> minutesLeft;
    std::optional<Date> made;  // midnight of the day it was made, local time

    BatteryDetail() = default;
    // From a registry dictionary; `now` is what `made` must lie before.
    explicit BatteryDetail(const platform::PropertyDictionary& registry);
    BatteryDetail(const platform::PropertyDictionary& registry, Date now);

    // Full against design, at most 1; none without both.
    std::optional<double> health() const;

    // A fresh reading of the machine's battery, with the controller's temperature when the
    // registry has none; none without a battery.
    static std::optional<BatteryDetail> read();

    bool operator==(const BatteryDetail&) const = default;
};

}  // namespace pelko
