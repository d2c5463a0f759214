/*
 * Keeps the daily capacity list in the user defaults as JSON bytes. load() accepts the list whole
 * or returns an empty one, and note() loads it, appends a reading, trims the oldest entries and
 * writes everything back. Because note() builds on load(), an unreadable list is replaced at the
 * next accepted reading.
 */
#include "monitors/battery_history.h"

#include <nlohmann/json.hpp>

namespace pelko {

namespace {
// Seconds from 1970 to 2001-01-01 00:00 UTC, where the stored dates count from.
constexpr double referenceDate = 978'307'200;

std::optional<int> whole(const nlohmann::json& v) {
    // Unsigned numbers also pass is_number_integer, so they are tested first; a huge one read as
    // int64_t could wrap into range.
    if (v.is_number_unsigned()) {
        auto n = v.get<uint64_t>();
        if (n <= uint64_t(INT32_MAX)) return int(n);
    } else if (v.is_number_integer()) {
        auto n = v.get<int64_t>();
        if (n >= INT32_MIN && n <= INT32_MAX) return int(n);
    }
    return std::nullopt;
}
}  // namespace

std::vector<BatteryHistory::Day> BatteryHistory::load(platform::Defaults& defaults) {
    auto stored = defaults.object(key);
    if (!stored) return {};
    auto* bytes = stored->get<platform::Bytes>();
    if (!bytes) return {};
    // The last argument turns exceptions off: bad JSON yields a discarded value, which is not an
    // array.
    auto list = nlohmann::json::parse(bytes->begin(), bytes->end(), nullptr, false);
    if (!list.is_array()) return {};
    std::vector<Day> days;
    for (auto& entry : list) {
        if (!entry.is_object() || !entry.contains("date") || !entry["date"].is_number()) return {};
        auto full = entry.contains("full") ? whole(entry["full"]) : std::nullopt;
        auto cycles = entry.contains("cycles") ? whole(entry["cycles"]) : std::nullopt;
        if (!full || !cycles) return {};
        days.push_back({entry["date"].get<double>() + referenceDate, *full, *cycles});
    }
    return days;
}

void BatteryHistory::note(const std::optional<BatteryDetail>& detail, Date now, platform::Defaults& defaults,
                          const platform::TimeZone& zone) {
    if (!detail || !detail->full || !detail->cycles) return;
    auto days = load(defaults);
    if (!days.empty()) {
        const Date last = days.back().date;
        // Refusing a reading older than the last entry keeps the list in date order when the clock
        // is set back.
        if (platform::calendar::sameDay(last, now, zone) || last > now) return;
    }
    days.push_back({now, *detail->full, *detail->cycles});
    if (days.size() > limit) days.erase(days.begin(), days.end() - limit);
    nlohmann::json list = nlohmann::json::array();
    for (auto& d : days) list.push_back({{"date", d.date - referenceDate}, {"full", d.full}, {"cycles", d.cycles}});
    std::string text = list.dump();
    defaults.set(key, platform::Bytes(text.begin(), text.end()));
}

}  // namespace pelko
