// The moments add-on's settings: a switch for each of the six moments, how long before an
// outing the leave moment speaks up (while that moment is on) and when winding down begins
// (while that one is on). Every control writes straight into the settings store, which the
// engine reads on every tick. The settings window's add-ons pane shows body() under the add-on.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "core/settings.h"
#include "moments/moment_kind.h"
#include "platform/clock.h"
#include "platform/ui/view.h"

namespace pelko {

struct MomentsOptions {
    Settings& settings;

    struct Switch {
        MomentKind kind;
        const char* title;
        const char* detail;
    };
    // The six switches, in the kinds' order.
    static const std::array<Switch, 6>& switches();
    static constexpr std::array<int, 5> leaveChoices{15, 30, 45, 60, 90};
    static constexpr const char* leaveTitle = "Say it's time to go";
    static constexpr const char* windDownTitle = "Wind down at";

    bool isOn(MomentKind kind) const;
    void set(MomentKind kind, bool on);
    // "30 minutes before"; the stored minutes' place among the choices, none for another number.
    static std::string leaveText(int minutes);
    std::optional<int> leaveIndex() const;
    void chooseLeave(int minutes);
    // The wind-down time as the picker shows it on the day of `now`: the next existing time
    // when the clock skips it that day. Picking stores hour × 60 + minute.
    std::pair<int, int> windDownShown(Date now) const;
    void pickWindDown(int hour, int minute);

    // The form rows, as the settings window lays them out.
    ui::Views rows(Date now) const;
};

}  // namespace pelko
