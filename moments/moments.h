// The moments engine: every 5 s it looks at the calendar, the call in progress, whether someone
// is at the computer and the time of day, and offers one moment (get ready for a video call,
// on a call, follow up after it, time to leave, good morning, winding down) as `current`, with
// once-only announcements that the notch shows as alerts. update() judges any scene without the
// tick, which is how tests and the self-test drive it. Held by the add-on registry, which sets
// `currentCall`; the notch controller sets onAnnounce, isLocked and pauseMusic. Main thread only.
//
// The key sets live for the run: a moment put away stays away across a stop and start.
#pragma once

#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "moments/calendar_reminders.h"
#include "moments/moment_kind.h"
#include "platform/published.h"
#include "platform/run_loop.h"

namespace pelko {

class Moments : public ObservableObject {
public:
    using Kind = MomentKind;
    using AgendaItem = CalendarReminders::AgendaItem;

    static constexpr double tick = 5, tickTolerance = 1;
    static constexpr double idleLimit = 300;     // longer without input: nobody is there
    static constexpr double callGap = 20;        // a call missing this long has ended
    static constexpr double followUpCall = 180;  // the shortest call that asks for follow-ups

    // The followed call. Equal when the application, the start, the event's id and its end are.
    struct OnCall {
        std::string bundleID;
        Date since = 0;
        std::optional<AgendaItem> event;
        bool operator==(const OnCall& other) const;
    };

    struct Moment {
        struct Ready {
            AgendaItem event;
            bool operator==(const Ready&) const = default;
        };
        struct OnCall {
            Moments::OnCall call;
            bool operator==(const OnCall&) const = default;
        };
        struct FollowUp {
            std::optional<std::string> title;
            Date at = 0;
            bool operator==(const FollowUp&) const = default;
        };
        struct Leave {
            AgendaItem event;
            bool operator==(const Leave&) const = default;
        };
        struct Morning {
            std::string day;  // the morning key of that day
            bool operator==(const Morning&) const = default;
        };
        struct WindDown {
            bool operator==(const WindDown&) const = default;
        };
        std::variant<Ready, OnCall, FollowUp, Leave, Morning, WindDown> value;
        bool operator==(const Moment&) const = default;

        template <class T>
        const T* as() const {
            return std::get_if<T>(&value);
        }
        // The identity: "ready|" + id, "call|…", "after|" + time, "leave|" + id, the day key, "night".
        std::string key() const;
    };

    struct Announcement {
        struct NearlyOver {
            AgendaItem item;
            std::optional<AgendaItem> next;
        };
        struct FollowUp {
            std::optional<std::string> title;
        };
        struct Leave {
            AgendaItem item;
        };
        struct Ready {
            AgendaItem item;
        };
        struct WindDown {};
        struct Morning {};
        std::variant<NearlyOver, FollowUp, Leave, Ready, WindDown, Morning> value;

        // A short line for logs and checks: the kind and the titles of the events it is about
        // ("nudge Standup Lunch", "follow Standup", "leave Dentist", "ready Standup", "night").
        std::string describe() const;
    };

    // What one update judges.
    struct Scene {
        struct Call {
            std::string bundleID;
            Date since = 0;
            bool operator==(const Call&) const = default;
        };
        Date now = 0;
        std::set<MomentKind> kinds;
        std::vector<AgendaItem> agenda;  // in agenda order
        std::optional<Call> call;
        int leaveMinutes = 30;
        int windDownAt = 1350;  // minutes after midnight
        bool isInUse = true;
    };

    struct AfterCall {
        std::optional<std::string> title;
        Date at = 0;
        bool operator==(const AfterCall&) const = default;
    };
    struct MorningSince {
        std::string day;
        Date at = 0;
        bool operator==(const MorningSince&) const = default;
    };

    explicit Moments(platform::RunLoop& loop = platform::RunLoop::main());
    ~Moments() override;

    Published<std::optional<Moment>> current{this};
    Published<bool> wantsMirror{this, false};
    Published<std::optional<Date>> musicStops{this};  // when to pause the music

    std::function<void(const Announcement&)> onAnnounce;
    std::function<bool()> isLocked;
    std::function<void()> pauseMusic;
    // The call the call monitor sees now; set by the registry.
    std::function<std::optional<Scene::Call>()> currentCall;
    // Set by the picture modes: an update then changes nothing.
    bool isDemo = false;

    // On: a 5 s tick, and a look at once. Off: the call state, the moment and the music stop go.
    void setRunning(bool on);
    bool isRunning() const { return timer_.isActive(); }
    // The tick's work: the music stop, then an update with the scene of now.
    void look();
    void update(const Scene& scene);
    // Puts the current moment away.
    void finish();

    // The day keys: "morning|" + the start of the day from 05:00 to 11:59, and "night|" + the
    // start of the evening's day while winding down lasts (until 03:59), in whole seconds.
    static std::optional<std::string> morning(Date date);
    static std::optional<std::string> night(Date date, int windDownAt);

    // Call tracking: the calendar event a call at `date` belongs to, and which applications
    // carry calls or are browsers (a plain substring test of the lower-cased identifier).
    static std::optional<AgendaItem> event(Date date, const std::vector<AgendaItem>& agenda);
    static bool isCallApp(std::string_view bundleID);
    static bool isBrowser(std::string_view bundleID);

    const std::optional<OnCall>& onCall() const { return onCall_; }
    const std::optional<Date>& quietSince() const { return quietSince_; }
    const std::optional<AfterCall>& afterCall() const { return afterCall_; }
    const std::set<std::string>& announced() const { return announced_; }
    const std::set<std::string>& closed() const { return closed_; }
    const std::optional<MorningSince>& morningSince() const { return morningSince_; }

private:
    void follow(const Scene& scene);
    void announce(const std::string& key, Announcement announcement);

    platform::RunLoop& loop_;
    std::optional<OnCall> onCall_;
    std::optional<Date> quietSince_;
    std::optional<AfterCall> afterCall_;
    std::set<std::string> announced_;
    std::set<std::string> closed_;
    std::optional<MorningSince> morningSince_;
    platform::Cancellable timer_;
};

}  // namespace pelko
