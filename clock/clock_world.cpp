// World cities, the home zone, travel and the clock's texts.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "clock/clock_state.h"
#include "core/settings.h"
#include "platform/defaults.h"
#include "platform/locale_text.h"
#include "platform/system_time_events.h"

namespace pelko {

namespace {
// Holds a zone identifier, not a city name: homeZone() seeds it and makeHere() replaces it.
constexpr const char* homeKey = "clock.home";
constexpr const char* minusSign = "\u2212";
}  // namespace

const std::vector<ClockState::CityPair> ClockState::defaultCities = {
    {"London", "Europe/London"}, {"New York", "America/New_York"}, {"Tokyo", "Asia/Tokyo"}};

std::optional<ClockState::WorldCity> ClockState::makeCity(const std::string& name, const std::string& zoneIdentifier) const {
    auto zone = TimeZone::named(zoneIdentifier);
    if (!zone) return std::nullopt;
    return WorldCity{name + "@" + zone->identifier(), name, *zone};
}

// The id joins name and zone, so the same name in another zone is a separate city, while an exact
// repeat returns before the list or changed() is touched.
void ClockState::addCity(const std::string& name, const TimeZone& zone) {
    std::string id = name + "@" + zone.identifier();
    const auto& list = worldCities.get();
    if (std::any_of(list.begin(), list.end(), [&](const WorldCity& c) { return c.id == id; })) return;
    worldCities.modify([&](auto& l) { l.push_back(WorldCity{id, name, zone}); });
    changed(loop_.now());
}

void ClockState::removeCity(const std::string& id) {
    worldCities.modify([&](auto& list) {
        list.erase(std::remove_if(list.begin(), list.end(), [&](const WorldCity& c) { return c.id == id; }), list.end());
    });
    changed(loop_.now());
}

void ClockState::moveCity(const std::string& id, int offset) {
    const auto& list = worldCities.get();
    auto found = std::find_if(list.begin(), list.end(), [&](const WorldCity& c) { return c.id == id; });
    if (found == list.end()) return;
    long index = found - list.begin();
    // A found city means the list has at least one entry, so the upper bound is never below 0.
    // Offsets past either end stop there: in a list of four, index 3 moved by -5 gives target 0.
    long target = std::clamp(index + long(offset), 0L, long(list.size()) - 1);
    if (target == index) return;
    worldCities.modify([&](auto& l) {
        // The city is copied out before the erase removes its slot. target is its final index:
        // moving A in A, B, C to 2 first leaves B, C and then inserts A at the end.
        WorldCity city = l[size_t(index)];
        l.erase(l.begin() + index);
        l.insert(l.begin() + target, std::move(city));
    });
    changed(loop_.now());
}

// Returns the stored zone or, when nothing is stored or the stored name is unknown, writes the
// current zone as home. Merely asking can therefore change the defaults.
ClockState::TimeZone ClockState::homeZone() {
    if (auto stored = defaults_.stringForKey(homeKey))
        if (auto zone = TimeZone::named(*stored)) return *zone;
    auto here = TimeZone::current();
    defaults_.set(homeKey, here.identifier());
    return here;
}

void ClockState::makeHere(const TimeZone& zone) {
    defaults_.set(homeKey, zone.identifier());
    home = std::nullopt;
}

void ClockState::followTravel() {
    auto& events = events_ ? *events_ : platform::SystemTimeEvents::shared();
    // TimeZone::current() reads the zone afresh, so there is no cached zone to drop.
    observers_ += events.timeZoneDidChange.subscribe([this] { travelled(true, TimeZone::current()); });
    // The first check sets home silently, so starting up while away is not announced as an
    // arrival.
    travelled(false, TimeZone::current());
}

// Away is judged by the UTC offset at this moment, not by the zone's name: with London as home,
// Lisbon in winter counts as home. The demo returns before homeZone(), so it stores no home zone
// here.
void ClockState::travelled(bool announce, const TimeZone& here) {
    if (isDemo_) return;
    TimeZone h = homeZone();
    Date now = loop_.now();
    bool following = travelHome ? travelHome() : Settings::shared().travelHome.get();
    bool away = following && here.secondsFromGMT(now) != h.secondsFromGMT(now);
    // Read before home is overwritten, since the report needs the earlier state. Going on from New
    // York to Chicago with London as home finds London already set, so onTravel is not called
    // again.
    auto was = home.get();
    home = away ? std::optional<TimeZone>(h) : std::nullopt;
    if (announce && away && (!was || was->secondsFromGMT(now) != h.secondsFromGMT(now)) && onTravel) onTravel(here, h);
}

std::string ClockState::cityName(const std::string& zoneIdentifier) {
    auto parts = TimeZone::identifierParts(zoneIdentifier);
    std::string last = parts.empty() ? zoneIdentifier : parts.back();
    std::replace(last.begin(), last.end(), '_', ' ');
    return last;
}

// While away, home and here come first and saved cities in either zone are dropped. The match is
// by identifier, so a saved Dublin stays beside a London home even when their clocks agree.
// travelLine() recognises the two rows by the ids "home" and "here".
std::vector<ClockState::WorldCity> ClockState::travelCities(const std::optional<TimeZone>& home, const TimeZone& here,
                                                            const std::vector<WorldCity>& cities) {
    if (!home) return cities;
    std::vector<WorldCity> rows{WorldCity{"home", "Home", *home}, WorldCity{"here", cityName(here.identifier()), here}};
    for (const auto& c : cities)
        if (c.timeZone.identifier() != home->identifier() && c.timeZone.identifier() != here.identifier())
            rows.push_back(c);
    return rows;
}

std::string ClockState::travelLine(const WorldCity& city, Date at, const TimeZone& here) {
    if (city.id == "here") return "You're here";
    std::string offset = offsetText(city.timeZone, here, at);
    if (city.id != "home") return offset;
    const std::string today = "Today, ";
    if (offset.rfind(today, 0) == 0) offset.erase(0, today.size());
    return cityName(city.timeZone.identifier()) + ", " + offset;
}

std::string ClockState::offsetText(const TimeZone& city, const TimeZone& from, Date at) {
    int days = platform::calendar::daysBetween(from.civil(at), city.civil(at));
    std::string word = days >= 1 ? "Tomorrow" : days < 0 ? "Yesterday" : "Today";
    int difference = city.secondsFromGMT(at) - from.secondsFromGMT(at);
    if (difference >= -59 && difference <= 59) return word + ", same time";
    // Kolkata from London: 19800 s is 330 minutes, which leaves a remainder and prints as 5:30.
    // Tokyo's 32400 s is 540 minutes and prints as 9 hrs. The sign is put in front afterwards,
    // hence the abs.
    int minutes = std::abs(difference) / 60;
    char number[32];
    if (minutes % 60 != 0) std::snprintf(number, sizeof number, "%d:%02d", minutes / 60, minutes % 60);
    else std::snprintf(number, sizeof number, "%d %s", minutes / 60, minutes == 60 ? "hr" : "hrs");
    return word + ", " + (difference > 0 ? "+" : minusSign) + number;
}

std::string ClockState::format(double seconds, bool hundredths) {
    // Negative and non-finite values (which cannot be whole seconds) count as 0.
    double value = std::isfinite(seconds) && seconds > 0 ? seconds : 0;
    // Rounding up keeps 0:00 for zero itself: 0.2 shows 0:01. With hundredths the seconds must
    // round down, or 12.345 would read 0:13.34.
    double whole = hundredths ? std::floor(value) : std::ceil(value);
    auto s = static_cast<long long>(whole);
    char text[64];
    if (s < 3600) std::snprintf(text, sizeof text, "%lld:%02lld", s / 60, s % 60);
    else std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", s / 3600, (s / 60) % 60, s % 60);
    std::string out = text;
    if (hundredths) {
        std::snprintf(text, sizeof text, ".%02d", int(std::fmod(value * 100, 100)));
        out += text;
    }
    return out;
}

std::string ClockState::timeText(const TimeZone& zone, Date at) { return platform::shortTimeText(at, zone); }

bool ClockState::isDaytime(const TimeZone& zone, Date at) {
    int hour = zone.civil(at).hour;
    return hour >= 6 && hour <= 17;
}

std::string ClockState::repeatText(int repeatDays) {
    switch (repeatDays) {
        case 0: return "Once";
        case weekdays: return "Weekdays";
        case weekends: return "Weekends";
        case everyDay: return "Every day";
        default: break;
    }
    static const char* names[] = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
    std::string out;
    // Bit 0 is Monday and bit 6 Sunday: 5 has bits 0 and 2 set and gives "Mon Wed". Higher bits
    // are ignored, so 128 gives an empty text.
    for (int bit = 0; bit < 7; ++bit) {
        if (!(repeatDays & (1 << bit))) continue;
        if (!out.empty()) out += ' ';
        out += names[bit];
    }
    return out;
}

std::string ClockState::Alarm::timeText() const {
    // Any day shows the same wall time; a fixed one keeps this free of the clock.
    auto zone = TimeZone::current();
    return platform::shortTimeText(zone.date(2001, 1, 1, hour, minute), zone);
}

}  // namespace pelko
