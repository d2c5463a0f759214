// The machine's battery health page: a health ring with its verdict (or the capacity trend
// since the first day noted) and up to six facts in two columns, rebuilt every 5 s. The
// device-batteries page shows it while its model asks for it and there is a battery:
//
//   BatteryAdvanced{vm.battery, devices.demoDetail, [&] { devices.showsAdvanced = false; }}.body(now)
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "monitors/battery_detail.h"
#include "monitors/battery_history.h"
#include "monitors/battery_monitor.h"
#include "platform/ui/view.h"

namespace pelko {

struct BatteryAdvanced {
    BatteryMonitor& battery;
    std::optional<BatteryDetail> demo;  // the picture modes': replaces the live reading, hides the trend
    std::function<void()> back;

    struct Fact {
        std::string id;  // the caption
        std::string value;
        std::optional<std::string> note;
        bool operator==(const Fact&) const = default;
    };

    // `at`: when the 5 s timeline starts.
    ui::View body(Date at) const;
    ui::View ring(double health) const;
    std::vector<Fact> facts(const BatteryDetail& detail) const;
    // "Down 4% since Mar 2024"; none with a demo, without a design capacity or a history, or
    // when the capacity did not fall.
    std::optional<std::string> trend() const;

    // The rules under the page, for any detail and history.
    static std::vector<Fact> facts(const BatteryDetail& detail, int percent, bool lowPowerMode);
    static std::optional<std::string> trend(const std::optional<BatteryDetail>& detail,
                                            const std::vector<BatteryHistory::Day>& history);
    static std::string duration(int minutes);

private:
    ui::View page(Date at) const;
    int chargePercent() const;
};

}  // namespace pelko
