// The clock's records under the "clock." keys of its defaults store.
#include <algorithm>
#include <cmath>

#include "clock/clock_state.h"
#include "platform/defaults.h"

namespace pelko {

namespace {

using platform::DateValue;
using platform::PropertyArray;
using platform::PropertyDictionary;
using platform::PropertyValue;

// Shared by save() and load(): renaming a key leaves whatever is already stored under the old one
// unread.
constexpr const char* timerKey = "clock.timer";
constexpr const char* lastLengthKey = "clock.lastTimerLength";
constexpr const char* alarmsKey = "clock.alarms";
constexpr const char* stopwatchKey = "clock.stopwatch";
constexpr const char* citiesKey = "clock.cities";

// Points into the dictionary, so the result is valid only while that dictionary lives. The readers
// below accept null, which makes a missing field and one of the wrong type look the same to
// load().
const PropertyValue* field(const PropertyDictionary& d, const char* key) {
    auto it = d.find(key);
    return it == d.end() ? nullptr : &it->second;
}

// Only real numbers and integers count as numbers here; texts that spell one do not.
std::optional<double> number(const PropertyValue* v) {
    if (!v) return std::nullopt;
    if (auto d = v->get<double>()) return *d;
    if (auto i = v->get<int64_t>()) return double(*i);
    return std::nullopt;
}

// Also takes a real number that is whole: 7.0 reads as 7, while 7.5 reads as nothing.
std::optional<int64_t> integer(const PropertyValue* v) {
    if (!v) return std::nullopt;
    if (auto i = v->get<int64_t>()) return *i;
    // Below 9e15, just under 2^53, a double holds each whole number exactly and the cast to
    // int64_t cannot overflow. Infinity and NaN are turned away first.
    if (auto d = v->get<double>(); d && std::isfinite(*d) && std::trunc(*d) == *d && std::fabs(*d) < 9e15)
        return int64_t(*d);
    return std::nullopt;
}

// Only a value stored as a date counts; a plain number of seconds does not.
std::optional<Date> date(const PropertyValue* v) {
    if (v)
        if (auto d = v->get<DateValue>()) return d->seconds;
    return std::nullopt;
}

std::optional<std::string> text(const PropertyValue* v) {
    if (v)
        if (auto s = v->get<std::string>()) return *s;
    return std::nullopt;
}

// Stored as words, so reordering the enum does not change the meaning of saved records. load()
// compares against these same spellings.
const char* stateName(ClockState::Stopwatch::State s) {
    switch (s) {
        case ClockState::Stopwatch::State::stopped: return "stopped";
        case ClockState::Stopwatch::State::running: return "running";
        case ClockState::Stopwatch::State::reset: break;
    }
    return "reset";
}

}  // namespace

// Writes the complete clock state each time, whichever part changed. Optional fields are written
// only when set, and load() reads their absence back as an empty optional.
void ClockState::save() {
    if (auto t = timer.get()) {
        PropertyDictionary record;
        record["duration"] = t->duration;
        if (t->end) record["end"] = DateValue{*t->end};
        if (t->pausedRemaining) record["left"] = *t->pausedRemaining;
        defaults_.set(timerKey, std::move(record));
    } else {
        // Without this, a timer that has been cleared would return at the next load.
        defaults_.remove(timerKey);
    }
    defaults_.set(lastLengthKey, lastTimerLength);

    PropertyArray alarmRecords;
    for (const auto& a : alarms.get()) {
        // Filled key by key: g++ 12 misreads initializer lists of variants (-Wmaybe-uninitialized).
        PropertyDictionary record;
        record["id"] = a.id;
        record["hour"] = a.hour;
        record["minute"] = a.minute;
        record["repeat"] = a.repeatDays;
        record["on"] = a.enabled;
        if (a.title) record["title"] = *a.title;
        if (a.snoozedUntil) record["snooze"] = DateValue{*a.snoozedUntil};
        // Kept so that an alarm that comes due while the program is not running is handled
        // by the first check after loading instead of being moved past silently.
        record["next"] = DateValue{a.next};
        alarmRecords.emplace_back(std::move(record));
    }
    defaults_.set(alarmsKey, std::move(alarmRecords));

    const auto& s = stopwatch.get();
    PropertyArray laps(s.laps.begin(), s.laps.end());
    PropertyDictionary watch;
    watch["state"] = stateName(s.state);
    watch["banked"] = s.banked;
    watch["laps"] = std::move(laps);
    watch["mark"] = s.lapMark;
    if (s.lapStart) watch["start"] = DateValue{*s.lapStart};
    defaults_.set(stopwatchKey, std::move(watch));

    PropertyArray cities;
    for (const auto& c : worldCities.get()) {
        PropertyDictionary record;
        record["name"] = c.name;
        // Just the name and the zone's identifier are kept; load() makes the city anew from the
        // pair.
        record["zone"] = c.timeZone.identifier();
        cities.emplace_back(std::move(record));
    }
    defaults_.set(citiesKey, std::move(cities));
}

// Reads each record on its own, so a damaged one falls back without harming the others. `at` is
// the moment against which the alarms' next times are worked out.
void ClockState::load(Date at) {
    if (auto record = defaults_.dictionaryForKey(timerKey)) {
        // A record without a numeric duration is ignored. An end already past is restored as it
        // stands, not judged here.
        if (auto duration = number(field(*record, "duration")))
            timer = ClockTimer{*duration, date(field(*record, "end")), number(field(*record, "left")), std::nullopt};
    }

    double last = defaults_.doubleForKey(lastLengthKey);
    // Anything under a second leaves lastTimerLength as it was.
    if (last >= 1) lastTimerLength = last;
    // Whole minutes from 1 to 1440, a day: 90 s gives 1.5 and rounds to 2, while 20 s rounds to 0
    // and is raised to 1.
    chosenMinutes = int(std::clamp(std::round(lastTimerLength / 60), 1.0, 1440.0));

    std::vector<Alarm> list;
    // Must stay in scope for the whole loop, since alarmArray points into it.
    auto storedAlarms = defaults_.object(alarmsKey);
    const PropertyArray* alarmArray = storedAlarms ? storedAlarms->get<PropertyArray>() : nullptr;
    // One element that is not a dictionary discards the entire list, whereas a dictionary lacking
    // its id, hour or minute is merely skipped below.
    if (alarmArray && std::all_of(alarmArray->begin(), alarmArray->end(), [](auto& e) { return e.template is<PropertyDictionary>(); })) {
        for (const auto& element : *alarmArray) {
            const auto& d = *element.get<PropertyDictionary>();
            auto id = integer(field(d, "id"));
            auto hour = integer(field(d, "hour"));
            auto minute = integer(field(d, "minute"));
            if (!id || !hour || !minute) continue;
            Alarm a;
            a.id = *id;
            a.hour = int(*hour);
            a.minute = int(*minute);
            a.repeatDays = int(integer(field(d, "repeat")).value_or(0));
            a.snoozedUntil = date(field(d, "snooze"));
            a.title = text(field(d, "title"));
            const PropertyValue* on = field(d, "on");
            // A missing or non-boolean "on" counts as switched on.
            a.enabled = on && on->is<bool>() ? *on->get<bool>() : true;
            // The next time is settled in three steps whose order matters. The regular time comes
            // first, then a snooze still ahead may bring it forward: a snooze to 7:09, loaded at
            // 7:05, beats a regular time of 7:00 tomorrow. Last, a stored time already reached
            // replaces both.
            a.next = nextOccurrence(a.hour, a.minute, a.repeatDays, at);
            if (a.snoozedUntil && *a.snoozedUntil > at) a.next = std::min(a.next, *a.snoozedUntil);
            // A switched-off alarm does not get its missed time back; it keeps the time worked out
            // above.
            if (auto due = date(field(d, "next")); due && *due <= at && a.enabled) a.next = *due;
            list.push_back(std::move(a));
        }
    }
    // By time of day, with the id deciding between alarms set to the same minute, so the order
    // does not depend on how they were stored.
    std::sort(list.begin(), list.end(),
              [](const Alarm& a, const Alarm& b) { return std::tie(a.hour, a.minute, a.id) < std::tie(b.hour, b.minute, b.id); });
    // Assigned even when nothing usable was stored, which leaves no alarms.
    alarms = std::move(list);

    if (auto record = defaults_.dictionaryForKey(stopwatchKey)) {
        Stopwatch s;
        auto state = text(field(*record, "state"));
        // A missing or unknown word reads as reset.
        s.state = state == "stopped" ? Stopwatch::State::stopped
                  : state == "running" ? Stopwatch::State::running
                                       : Stopwatch::State::reset;
        s.banked = number(field(*record, "banked")).value_or(0);
        s.lapStart = date(field(*record, "start"));
        if (auto laps = field(*record, "laps"); laps && laps->is<PropertyArray>()) {
            const auto& items = *laps->get<PropertyArray>();
            std::vector<double> values;
            for (const auto& item : items)
                if (auto v = number(&item)) values.push_back(*v);
            // All or nothing: dropping a single unreadable lap would shift the numbering of those
            // after it.
            if (values.size() == items.size()) s.laps = std::move(values);
        }
        s.lapMark = number(field(*record, "mark")).value_or(0);
        // A running stopwatch with no start has no moment to count from, so it comes back stopped,
        // with its banked time kept.
        if (s.state == Stopwatch::State::running && !s.lapStart) s.state = Stopwatch::State::stopped;
        stopwatch = std::move(s);
    }

    // The defaults stand unless a well-formed list is stored. An empty stored list is well formed,
    // so someone who removed every city does not get the defaults back.
    std::vector<CityPair> pairs = defaultCities;
    auto storedCities = defaults_.object(citiesKey);
    if (const PropertyArray* array = storedCities ? storedCities->get<PropertyArray>() : nullptr) {
        // A single value that is not text, in any record, rejects the stored list as a whole.
        bool textRecords = std::all_of(array->begin(), array->end(), [](const PropertyValue& e) {
            auto d = e.get<PropertyDictionary>();
            return d && std::all_of(d->begin(), d->end(), [](auto& kv) { return kv.second.template is<std::string>(); });
        });
        if (textRecords) {
            pairs.clear();
            for (const auto& e : *array) {
                const auto& d = *e.get<PropertyDictionary>();
                auto name = text(field(d, "name"));
                auto zone = text(field(d, "zone"));
                // Records lacking either field are skipped, and the rest keep their order.
                if (name && zone) pairs.emplace_back(*name, *zone);
            }
        }
    }
    std::vector<WorldCity> cities;
    // A pair that makeCity cannot turn into a city is dropped, and the next save() then writes the
    // list without it.
    for (const auto& [name, zone] : pairs)
        if (auto city = makeCity(name, zone)) cities.push_back(*city);
    worldCities = std::move(cities);
}

}  // namespace pelko
