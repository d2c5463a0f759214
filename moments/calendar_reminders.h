// The program's one window onto the user's calendars: the access status, the agenda of today
// and tomorrow, the next timed event that starts within 15 minutes (`upcoming`, the closed
// notch's event activity) and the event alert, raised once per event when it is about to start
// within five minutes. The notch view model owns the one instance; others reach it through
// live(). A 20 s poll and the store's change signal drive it. Main thread only.
#pragma once

#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/clock.h"
#include "platform/color.h"
#include "platform/event_store.h"
#include "platform/published.h"
#include "platform/run_loop.h"

namespace pelko {

class Settings;

class CalendarReminders : public ObservableObject {
public:
    using Access = platform::CalendarAccess;

    struct AgendaItem {
        std::string id;  // the event identifier (else the title), "|", the start as a shortest double
        std::string title;
        Date start = 0;
        Date end = 0;
        bool isAllDay = false;
        Color color;
        std::optional<std::string> joinURL;
        std::optional<std::string> location;
        bool hasMapPoint = false;
        bool isBirthday = false;
        bool operator==(const AgendaItem&) const = default;

        // Starts before tomorrow (an event that began on an earlier day and still runs counts).
        bool isToday(Date now) const;
        bool isNow(Date now) const;
        // "All day", "Now, until 10:30", "9:30 – 10:30" in the user's locale and zone.
        std::string timeText(Date now) const;
        // The location when it reads as a street address, else empty.
        std::string address() const;
        // The address up to its first comma or line break.
        std::string placeName() const;
    };

    struct Reminder {
        std::string title;
        Date start = 0;
        Color color;
        std::optional<std::string> joinURL;
        std::string eventID;
        bool operator==(const Reminder&) const = default;
    };

    CalendarReminders(platform::RunLoop& loop, platform::EventStore& store, Settings& settings);
    ~CalendarReminders() override;

    Published<Access> status{this, Access::notDetermined};
    // The next timed event starting within 900 s, while the live extra "event" is on.
    Published<std::optional<AgendaItem>> upcoming{this};
    std::function<void(const Reminder&)> onReminder;

    // From now to the end of tomorrow: events under way included, declined ones left out. What
    // the store holds is read again at the next check() (the poll and the store's change signal).
    std::vector<AgendaItem> agenda(Date now) const;
    // Timed events that began after `after` and no later than `before` (reduced items).
    std::vector<AgendaItem> started(Date after, Date before) const;
    void requestAccess();
    void requestAccessOrOpenSettings();
    // Where calendars are read from, for a page without access (the store's line).
    std::string sourcesLine() const { return store_.sourcesLine(); }
    // The calendars are still being read: an empty agenda may not mean an empty day.
    bool isReading() const { return !isDemo() && store_.isReading(); }
    // Demo mode for the picture and film modes: the items stand in for the calendars for good.
    void showDemo(std::vector<AgendaItem> items);
    bool isDemo() const { return demoAgenda_.has_value(); }

    // The video-meeting link of an event (its URL field, location and notes, in that order) or
    // of a text: the first http or https link whose host is a known meeting service's.
    static std::optional<std::string> meetingLink(const platform::CalendarEvent& event);
    static std::optional<std::string> meetingLink(std::string_view text);
    // Opens the reminder's event in the desktop's calendar program.
    static void openInCalendar(const Reminder& reminder);

    // The running instance, set by the notch controller; never owning.
    static CalendarReminders* live();
    static void setLive(CalendarReminders* reminders);

    // The key and id text of an event: its identifier (or the fallback), "|", the start.
    static std::string key(std::string_view identifier, Date start);
    // A time as once-only keys print it: the shortest exact decimal, with ".0" when whole.
    static std::string keyTime(Date date);

    // One poll step, as the timer runs it.
    void check();

private:
    void findUpcoming();
    AgendaItem item(const platform::CalendarEvent& event) const;

    platform::RunLoop& loop_;
    platform::EventStore& store_;
    Settings& settings_;
    std::set<std::string> reminded_;
    platform::Cancellable poll_;
    Subscription storeChanged_;
    std::optional<std::vector<AgendaItem>> demoAgenda_;
    struct AgendaCache {
        Date from = 0, end = 0;
        std::vector<AgendaItem> items;
    };
    mutable std::optional<AgendaCache> agendaCache_;  // until the next check()
    std::shared_ptr<int> life_ = std::make_shared<int>(0);
};

}  // namespace pelko
