/*
 * Turns times into rings for one timer and a list of alarms, and keeps a stopwatch beside them.
 * Apart from showDemo, the calls that alter these write the published value and then call changed,
 * which works out each alarm's next time, sorts, saves and arms one wake on the run loop. That
 * wake calls check, which rings what is due and ends in changed again, so the cycle renews itself.
 * Order matters: next holds a due time only until changed moves it on, so check has to compare
 * first. A demo clock leaves this cycle.
 */
#include "clock/clock_state.h"

#include <algorithm>
#include <cmath>

#include "platform/defaults.h"
#include "platform/system_time_events.h"

namespace pelko {

namespace {

ClockState* liveClock = nullptr;

constexpr double timerGrace = 3600;  // a timer rings when it ran out less than this ago
constexpr double alarmGrace = 60;    // an alarm rings when it came due less than this ago
constexpr double snoozeLength = 540;
constexpr double minimumWakeLead = 0.05;

// The id settles equal times, so distinct ids give one fixed order and changed can find a real
// difference by comparing lists.
void sortAlarms(std::vector<ClockState::Alarm>& list) {
    std::sort(list.begin(), list.end(), [](const auto& a, const auto& b) {
        return std::tie(a.hour, a.minute, a.id) < std::tie(b.hour, b.minute, b.id);
    });
}

bool blank(const std::string& text) {
    return text.find_first_not_of(" \t") == std::string::npos;
}

}  // namespace

// The loop and the store are held by reference and must outlive the clock. With StartsLive::no the
// state is there on return; otherwise it is loaded a turn later, in goLive.
ClockState::ClockState(platform::RunLoop& loop, platform::Defaults& defaults, StartsLive startsLive,
                       platform::SystemTimeEvents* events)
    : loop_(loop), defaults_(defaults), events_(events) {
    if (startsLive == StartsLive::no) {
        load(loop_.now());
        return;
    }
    // After the current turn, so that showDemo right after creation keeps the clock from going live.
    startup_ = loop_.schedule(0, [this] {
        if (!isDemo_) goLive();
    });
}

ClockState::~ClockState() {
    if (liveClock == this) liveClock = nullptr;
}

ClockState* ClockState::live() { return liveClock; }

void ClockState::goLive() {
    liveClock = this;
    Date now = loop_.now();
    load(now);
    // Settles what came due before this moment, on the state just loaded. Callbacks set right
    // after construction are already in place by now.
    check(now);
    followTravel();
    auto& events = events_ ? *events_ : platform::SystemTimeEvents::shared();
    auto checkNow = [this] { check(loop_.now()); };
    observers_ += events.didWake.subscribe(checkNow);
    observers_ += events.clockDidChange.subscribe(checkNow);
    observers_ += events.timeZoneDidChange.subscribe(checkNow);
}

// Timer.

double ClockState::timerRemaining(Date at) const {
    if (!timer->has_value()) return 0;
    const auto& t = *timer.get();
    if (!t.end) return t.pausedRemaining.value_or(t.duration);
    return std::max(0.0, *t.end - at);
}

void ClockState::startTimer(double seconds, Date at) {
    // Written as a negation so that NaN is refused too: it fails every comparison, and seconds < 1
    // would let it through.
    if (!(seconds >= 1)) return;
    lastTimerLength = seconds;
    timer = ClockTimer{seconds, at + seconds, std::nullopt, std::nullopt};
    changed(loop_.now());
}

void ClockState::pauseTimer(Date at) {
    if (!timerRunning()) return;
    auto t = *timer.get();
    timer = ClockTimer{t.duration, std::nullopt, timerRemaining(at), t.title};
    changed(loop_.now());
}

void ClockState::resumeTimer(Date at) {
    if (!timerActive() || timerRunning()) return;
    auto t = *timer.get();
    timer = ClockTimer{t.duration, at + t.pausedRemaining.value_or(t.duration), std::nullopt, t.title};
    changed(loop_.now());
}

void ClockState::cancelTimer() {
    timer = std::nullopt;
    changed(loop_.now());
}

// Alarms.

std::optional<ClockState::Alarm> ClockState::nextAlarm() const {
    std::optional<Alarm> best;
    for (const auto& a : alarms.get())
        if (a.enabled && (!best || a.next < best->next)) best = a;
    return best;
}

int64_t ClockState::addAlarm(int hour, int minute, std::optional<std::string> title, int repeatDays, Date at) {
    int64_t id = 1;
    for (const auto& a : alarms.get()) id = std::max(id, a.id + 1);
    alarms.modify([&](auto& list) {
        list.push_back(Alarm{id, hour, minute, std::move(title), repeatDays,
                             nextOccurrence(hour, minute, repeatDays, at), true, std::nullopt});
    });
    changed(at);
    return id;
}

void ClockState::setAlarm(int64_t id, bool enabled, Date at) {
    for (const auto& a : alarms.get()) {
        if (a.id != id) continue;
        Alarm copy = a;
        copy.enabled = enabled;
        updateAlarm(std::move(copy), at);
        return;
    }
}

void ClockState::updateAlarm(Alarm alarm, Date at) {
    auto& list = alarms.get();
    auto found = std::find_if(list.begin(), list.end(), [&](const Alarm& a) { return a.id == alarm.id; });
    if (found == list.end()) return;
    size_t index = size_t(found - list.begin());
    // Any edit or switch ends a snooze, since setAlarm comes through here as well. The next time
    // the caller passes in has no effect, because changed works it out afresh.
    alarm.snoozedUntil.reset();
    if (alarm.title && blank(*alarm.title)) alarm.title.reset();
    alarms.modify([&](auto& l) { l[index] = std::move(alarm); });
    changed(at);
}

void ClockState::deleteAlarm(int64_t id) {
    alarms.modify([&](auto& list) {
        list.erase(std::remove_if(list.begin(), list.end(), [&](const Alarm& a) { return a.id == id; }), list.end());
    });
    changed(loop_.now());
}

void ClockState::snooze(int64_t id, Date at) {
    auto& list = alarms.get();
    auto found = std::find_if(list.begin(), list.end(), [&](const Alarm& a) { return a.id == id; });
    if (found == list.end()) return;
    size_t index = size_t(found - list.begin());
    alarms.modify([&](auto& l) {
        l[index].snoozedUntil = at + snoozeLength;
        // check has already switched a one-off alarm off when it rings; without this line
        // nextAlarm would pass the snooze over.
        l[index].enabled = true;
    });
    changed(at);
}

Date ClockState::nextOccurrence(int hour, int minute, int repeatDays, Date after) {
    auto zone = TimeZone::current();
    Date candidate = platform::calendar::nextTime(after, hour, minute, zone);
    if (repeatDays == 0) return candidate;
    for (int i = 0; i < 7; ++i) {
        auto c = zone.civil(candidate);
        // weekday counts from Sunday as 1, so Monday gives (2 + 5) % 7 = 0 and Sunday (1 + 5) % 7
        // = 6. For 7:00 on weekdays, asked on a Friday evening, Saturday (bit 5) and Sunday (bit
        // 6) fail and Monday matches.
        if (repeatDays & (1 << ((c.weekday + 5) % 7))) return candidate;
        // A calendar step instead of 86400 seconds keeps the hour when daylight saving begins or
        // ends.
        candidate = zone.date(c.year, c.month, c.day + 1, hour, minute);
    }
    return candidate;
}

// Stopwatch.

double ClockState::stopwatchElapsed(Date at) const {
    const auto& s = stopwatch.get();
    return s.banked + (s.lapStart ? std::max(0.0, at - *s.lapStart) : 0.0);
}

void ClockState::startOrStopStopwatch(Date at) {
    Stopwatch s = stopwatch.get();
    if (s.state == Stopwatch::State::running) {
        s.banked = stopwatchElapsed(at);
        s.lapStart.reset();
        s.state = Stopwatch::State::stopped;
    } else {
        s.lapStart = at;
        s.state = Stopwatch::State::running;
    }
    stopwatch = std::move(s);
    changed(loop_.now());
}

void ClockState::lapOrReset(Date at) {
    Stopwatch s = stopwatch.get();
    if (s.state == Stopwatch::State::running) {
        double elapsed = stopwatchElapsed(at);
        // Laps at 10 and 25 seconds store 10 and then 25 - 10 = 15, newest first. lapStart stays
        // at the start of the run, so the total is untouched.
        s.laps.insert(s.laps.begin(), elapsed - s.lapMark);
        s.lapMark = elapsed;
    } else {
        s = Stopwatch{};
    }
    stopwatch = std::move(s);
    changed(loop_.now());
}

// Checking and the wake timer.

void ClockState::check(Date at) {
    if (isDemo_) return;
    if (timer->has_value() && timer.get()->end && *timer.get()->end <= at) {
        ClockTimer finished = *timer.get();
        // Cleared before the callback, so that a timer started from within it is not wiped out.
        timer = std::nullopt;
        if (at - *finished.end < timerGrace && onTimerDone) onTimerDone(finished);
    }
    size_t count = alarms->size();
    // onAlarm may add or delete alarms, so the size is read again for each step.
    for (size_t i = 0; i < count && i < alarms->size(); ++i) {
        const Alarm& a = alarms.get()[i];
        if (!a.enabled || a.next > at) continue;
        Alarm copy = a;
        alarms.modify([&](auto& list) {
            // Switched off before ringing, since a snooze made from onAlarm switches the alarm on
            // again and must have the last word.
            if (list[i].repeatDays == 0) list[i].enabled = false;
            list[i].snoozedUntil.reset();
        });
        if (at - copy.next < alarmGrace && onAlarm) onAlarm(copy);
    }
    changed(at);
}

void ClockState::changed(Date at) {
    std::vector<Alarm> list = alarms.get();
    bool moved = false;
    for (auto& a : list) {
        Date next = nextOccurrence(a.hour, a.minute, a.repeatDays, at);
        // A snooze can only bring the ring forward; once it has passed, the regular time counts
        // alone.
        if (a.snoozedUntil && *a.snoozedUntil > at) next = std::min(next, *a.snoozedUntil);
        if (next != a.next) {
            a.next = next;
            moved = true;
        }
    }
    auto sorted = list;
    sortAlarms(sorted);
    if (moved || sorted != alarms.get()) alarms = std::move(sorted);
    if (isDemo_) return;
    save();
    wake_.cancel();
    std::optional<Date> fire;
    if (timer->has_value() && timer.get()->end) fire = timer.get()->end;
    if (auto next = nextAlarm()) fire = fire ? std::min(*fire, next->next) : next->next;
    if (!fire) return;
    Date now = loop_.now();
    // A fire time already past, say by 10 seconds, gives a wake in 0.05 seconds instead of a
    // negative delay.
    Date when = std::max(*fire, now + minimumWakeLead);
    wake_ = loop_.schedule(when - now, [this] { check(loop_.now()); });
}

void ClockState::showDemo(std::optional<double> timerRemaining, std::optional<double> stopwatchElapsed,
                          std::vector<Alarm> demoAlarms, const std::vector<CityPair>& cities) {
    isDemo_ = true;
    wake_.cancel();
    startup_.cancel();
    std::vector<WorldCity> list;
    for (const auto& [name, zone] : cities)
        if (auto city = makeCity(name, zone)) list.push_back(*city);
    worldCities = std::move(list);
    Date now = loop_.now();
    if (timerRemaining) timer = ClockTimer{300, now + *timerRemaining, std::nullopt, std::nullopt};
    else timer = std::nullopt;
    // The time to show is banked and the run starts now, so 65 reads 66 a second later.
    if (stopwatchElapsed)
        stopwatch = Stopwatch{Stopwatch::State::running, *stopwatchElapsed, now, {12.74, 8.31}, 0};
    else stopwatch = Stopwatch{};
    alarms = std::move(demoAlarms);
}

}  // namespace pelko
