/*
 * Projects the present drain in a straight line to 3 % and looks for the first agenda item that
 * outlasts the charge. "First" is the agenda's own order, so callers pass it sorted by start.
 */
#include "moments/battery_foresight.h"

#include <cmath>

namespace pelko {

std::optional<Date> BatteryForesight::runsOut(int percent, std::optional<double> drainPerHour, Date now) {
    // NaN needs its own test, as NaN < 2 is false.
    if (!drainPerHour || std::isnan(*drainPerHour) || *drainPerHour < 2 || percent <= 3) return std::nullopt;
    // 23 % at 10 % an hour gives 20 / 10 * 3600 = 7200 s.
    return now + double(percent - 3) / *drainPerHour * 3600;
}

std::optional<BatteryForesight::Warning> BatteryForesight::warning(int percent, std::optional<double> drainPerHour,
                                                                   bool pluggedIn,
                                                                   const std::vector<CalendarReminders::AgendaItem>& agenda,
                                                                   Date now) {
    if (pluggedIn) return std::nullopt;
    auto out = runsOut(percent, drainPerHour, now);
    if (!out || *out - now >= 14400) return std::nullopt;
    for (auto& item : agenda) {
        if (item.isAllDay || item.end <= now || item.start >= now + 10800 || item.end <= *out) continue;
        // With 7200 s left, an event starting in 8000 s sets beforeStart; one already running then
        // does not.
        return Warning{item.id, item.title, *out, *out < item.start};
    }
    return std::nullopt;
}

}  // namespace pelko
