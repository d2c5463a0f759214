// The clock: one countdown timer, alarms with snooze, a stopwatch with laps and the world
// cities, with the home zone while travelling. It never polls: after every change it arms a
// single wake timer for the earliest ring, and that timer, the system's wake, clock-change
// and zone-change notices all lead to check(at), which rings what is due through onTimerDone
// and onAlarm. Its state is kept under the "clock." keys of the defaults store it is given.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/clock.h"
#include "platform/published.h"
#include "platform/run_loop.h"
#include "platform/time_zone.h"

namespace pelko::platform {
class Defaults;
class SystemTimeEvents;
}  // namespace pelko::platform

namespace pelko {

class ClockState final : public ObservableObject {
public:
    using TimeZone = platform::TimeZone;

    enum class Tab { world, timer, alarm, stopwatch };
    enum class StartsLive { no, yes };

    struct ClockTimer {
        double duration = 0;
        std::optional<Date> end;                // none while paused
        std::optional<double> pausedRemaining;  // none while running
        std::optional<std::string> title;       // carried over, never stored
        bool operator==(const ClockTimer&) const = default;
    };

    // Repeat days: bit 0 Monday … bit 6 Sunday; 0 rings once.
    static constexpr int weekdays = 31;
    static constexpr int weekends = 96;
    static constexpr int everyDay = 127;

    struct Alarm {
        int64_t id = 0;
        int hour = 0;
        int minute = 0;
        std::optional<std::string> title;
        int repeatDays = 0;
        Date next = 0;
        bool enabled = true;
        std::optional<Date> snoozedUntil;
        bool operator==(const Alarm&) const = default;
        // The time of day in the user's short time style.
        std::string timeText() const;
    };

    struct Stopwatch {
        enum class State { reset, stopped, running };
        State state = State::reset;
        double banked = 0;
        std::optional<Date> lapStart;
        std::vector<double> laps;  // newest first
        double lapMark = 0;
        bool operator==(const Stopwatch&) const = default;
    };

    struct WorldCity {
        std::string id;  // name "@" zone identifier; "home" and "here" for the travel rows
        std::string name;
        TimeZone timeZone;
        bool operator==(const WorldCity&) const = default;
    };

    using CityPair = std::pair<std::string, std::string>;  // name, zone identifier
    static const std::vector<CityPair> defaultCities;

    // `events` defaults to the shared system notices; only a live clock listens to them.
    ClockState(platform::RunLoop& loop, platform::Defaults& defaults, StartsLive startsLive,
               platform::SystemTimeEvents* events = nullptr);
    ~ClockState() override;

    // The clock that went live (none before its start-up turn); cleared when it goes.
    static ClockState* live();
    // A demo clock the picture modes show in the settings window.
    static inline std::shared_ptr<ClockState> preview;

    Published<Tab> tab{this, Tab::timer};
    Published<std::optional<ClockTimer>> timer{this};
    Published<std::vector<Alarm>> alarms{this};  // sorted by hour, minute, id
    Published<Stopwatch> stopwatch{this};
    Published<std::vector<WorldCity>> worldCities{this};
    Published<std::optional<TimeZone>> home{this};  // the home zone while away
    Published<int> chosenMinutes{this, 5};
    double lastTimerLength = 300;

    std::function<void(const TimeZone& here, const TimeZone& home)> onTravel;
    std::function<void(const ClockTimer&)> onTimerDone;
    std::function<void(const Alarm&)> onAlarm;
    // Whether travel is followed; unset, the settings store's travelHome decides.
    std::function<bool()> travelHome;

    bool isDemo() const { return isDemo_; }
    // The time of the clock's loop: what a press means by "now".
    Date now() const { return loop_.now(); }

    // Timer.
    bool timerActive() const { return timer->has_value(); }
    bool timerRunning() const { return timer->has_value() && timer.get()->end.has_value(); }
    double timerRemaining(Date at) const;
    void startTimer(double seconds, Date at);
    void pauseTimer(Date at);
    void resumeTimer(Date at);
    void cancelTimer();

    // Alarms.
    std::optional<Alarm> nextAlarm() const;
    int64_t addAlarm(int hour, int minute, std::optional<std::string> title, int repeatDays, Date at);
    void setAlarm(int64_t id, bool enabled, Date at);
    void updateAlarm(Alarm alarm, Date at);
    void deleteAlarm(int64_t id);
    void snooze(int64_t id, Date at);
    static Date nextOccurrence(int hour, int minute, int repeatDays, Date after);

    // Stopwatch.
    double stopwatchElapsed(Date at) const;
    void startOrStopStopwatch(Date at);
    void lapOrReset(Date at);

    // Rings what is due at the time and arms the next wake.
    void check(Date at);

    // Fixed content for pictures and films: never checked, saved or made live again.
    void showDemo(std::optional<double> timerRemaining, std::optional<double> stopwatchElapsed,
                  std::vector<Alarm> alarms, const std::vector<CityPair>& cities);

    // World cities and travel.
    void addCity(const std::string& name, const TimeZone& zone);
    void removeCity(const std::string& id);
    void moveCity(const std::string& id, int offset);
    TimeZone homeZone();
    void makeHere(const TimeZone& home);
    void travelled(bool announce, const TimeZone& here);

    // Clock texts.
    static std::string cityName(const std::string& zoneIdentifier);
    static std::vector<WorldCity> travelCities(const std::optional<TimeZone>& home, const TimeZone& here,
                                               const std::vector<WorldCity>& cities);
    static std::string travelLine(const WorldCity& city, Date at, const TimeZone& here);
    static std::string offsetText(const TimeZone& city, const TimeZone& from, Date at);
    static std::string format(double seconds, bool hundredths = false);
    static std::string timeText(const TimeZone& zone, Date at);
    static bool isDaytime(const TimeZone& zone, Date at);
    static std::string repeatText(int repeatDays);

private:
    void goLive();
    void followTravel();
    void changed(Date at);
    void load(Date at);
    void save();
    std::optional<WorldCity> makeCity(const std::string& name, const std::string& zoneIdentifier) const;

    platform::RunLoop& loop_;
    platform::Defaults& defaults_;
    platform::SystemTimeEvents* events_;
    bool isDemo_ = false;
    platform::Cancellable startup_;
    platform::Cancellable wake_;
    SubscriptionBag observers_;
};

}  // namespace pelko
