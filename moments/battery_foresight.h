// Whether the battery lasts through the calendar events ahead: when it runs out at the
// present drain, and the warning for the first event it will not last through.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "moments/calendar_reminders.h"

namespace pelko {

struct BatteryForesight {
    struct Warning {
        std::string eventID;
        std::string title;
        Date runsOut = 0;
        bool beforeStart = false;
        bool operator==(const Warning&) const = default;
    };

    // When the charge reaches 3 %; none without a drain of at least 2 % an hour or at 3 % or less.
    static std::optional<Date> runsOut(int percent, std::optional<double> drainPerHour, Date now);
    // The first timed event within 3 h that the battery, running out within 4 h, will not last through.
    static std::optional<Warning> warning(int percent, std::optional<double> drainPerHour, bool pluggedIn,
                                          const std::vector<CalendarReminders::AgendaItem>& agenda, Date now);
};

}  // namespace pelko
