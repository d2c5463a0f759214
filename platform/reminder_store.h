// The user's reminders as the reminders list reads them: the access status, the incomplete
// reminders of every list, completing one, adding one to the default list, and a change
// signal. Linux: the desktop's task lists and the vdir folders of iCalendar to-dos together
// (platform/linux/desktop_calendars.h); tests drive the memory form. Main thread only.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/color.h"
#include "platform/event_store.h"
#include "platform/published.h"

namespace pelko::platform {

struct Reminder {
    std::string identifier;
    std::string title;        // empty when the reminder has none
    std::optional<Date> due;  // a due day is its first moment in the user's zone
    bool hasTime = false;     // the due date carries a time of day
    Color color;              // the colour of the reminder's list
    bool operator==(const Reminder&) const = default;
};

class ReminderStore {
public:
    virtual ~ReminderStore() = default;

    virtual CalendarAccess status() = 0;
    // Asks for access when that means anything; `done` comes on the main loop afterwards.
    virtual void requestAccess(std::function<void()> done) = 0;
    // Every incomplete reminder of every list, in the store's steady order.
    virtual std::vector<Reminder> incompleteReminders() = 0;
    // What a save answers once it has ended: false when the reminder is unknown or the save
    // failed. The folders answer at once, the desktop's service on a later turn of the loop.
    using Saved = std::function<void(bool)>;
    // Marks the reminder completed and saves it.
    virtual void complete(const std::string& identifier, Saved saved) = 0;
    // Saves a new reminder with only this title into the default list.
    virtual void add(const std::string& title, Saved saved) = 0;
    // Where the user grants access again after refusing it.
    virtual void openAccessSettings() = 0;

    // The reminders changed (on the main loop).
    Signal<> changed;

    static ReminderStore& shared();
    // The program installs the desktop's; tests a memory one. nullptr restores the default,
    // an empty store that has not been granted anything.
    static void setShared(ReminderStore* store);
};

// Reminders that tests put in and whose requests they read back.
class MemoryReminderStore final : public ReminderStore {
public:
    CalendarAccess status() override { return access; }
    void requestAccess(std::function<void()> done) override;
    std::vector<Reminder> incompleteReminders() override {
        ++fetches;
        return items;
    }
    void complete(const std::string& identifier, Saved saved) override;
    void add(const std::string& title, Saved saved) override;
    void openAccessSettings() override { ++settingsOpened; }

    CalendarAccess access = CalendarAccess::notDetermined;
    CalendarAccess answer = CalendarAccess::fullAccess;  // what a request grants
    std::vector<Reminder> items;
    bool saves = true;  // false: every save fails
    // True: saves wait until answerSaves(), as the desktop's service answers on a later turn.
    bool answersLater = false;
    void answerSaves();
    std::vector<std::string> completed, added;
    int accessRequests = 0, settingsOpened = 0, fetches = 0;

private:
    void save(std::function<bool()> change, Saved saved);
    std::vector<std::function<void()>> unanswered_;
};

}  // namespace pelko::platform
