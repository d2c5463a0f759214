// The calendar model: the agenda of today and tomorrow, the next event about to start and
// the meeting reminders. The notch view model owns the one running instance.
// FIXME: only the in-memory agenda is here; the calendar subsystem reads the iCalendar folder.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/color.h"
#include "platform/published.h"

namespace pelko {

class CalendarReminders : public ObservableObject {
public:
    struct AgendaItem {
        std::string id;
        std::string title;
        Date start = 0;
        Date end = 0;
        bool isAllDay = false;
        Color color;
        std::optional<std::string> joinURL;
        std::optional<std::string> location;
        bool hasMapPoint = false;
        bool isBirthday = false;
        std::string placeName;  // the street-address location up to its first comma or line break
        bool operator==(const AgendaItem&) const = default;
    };

    struct Reminder {
        std::string title;
        Date start = 0;
        Color color;
        std::optional<std::string> joinURL;
        std::string eventID;
        bool operator==(const Reminder&) const = default;
    };

    // The next timed event starting within 15 minutes.
    Published<std::optional<AgendaItem>> upcoming{this};
    std::function<void(const Reminder&)> onReminder;

    // From now to the end of tomorrow, by start.
    std::vector<AgendaItem> agenda(Date now) const;
    // Stands in for the calendar store.
    void showDemo(std::vector<AgendaItem> items) { demoAgenda_ = std::move(items); }

    // Opens the reminder's event in the calendar program; the opener is set at start-up.
    static void openInCalendar(const Reminder& reminder);
    static inline std::function<void(const Reminder&)> opener;

    // Asks the user for full calendar access.
    // FIXME: what asking means comes with the calendar issue's source; until then it is only counted.
    void requestAccess() { ++accessRequests_; }
    int accessRequestCount() const { return accessRequests_; }

    // The running instance, set by the notch controller; never owning.
    static CalendarReminders* live();
    static void setLive(CalendarReminders* reminders);

private:
    std::vector<AgendaItem> demoAgenda_;
    int accessRequests_ = 0;
};

}  // namespace pelko
