// The user's calendars and reminders on a Linux desktop: the desktop's calendar service
// (Evolution Data Server, platform/linux/calendar_service.h) first, and the vdir folders beside
// it, in one list where an event that both hold (by UID) shows once. The service's client
// libraries are loaded from libPelkoCalendarService.so when it first starts (a feature that
// reads calendars is on, or access is asked for), and GLib's default context then turns on the
// run loop. Access is full while the service has a calendar open or a calendar folder exists;
// once the service has answered with none and there is no folder, it counts as refused, and
// the settings button opens the desktop's calendar program (to add an account) when one is
// installed. Main thread only.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/event_store.h"
#include "platform/linux/calendar_service.h"
#include "platform/linux/ics_events.h"
#include "platform/linux/vdir_event_store.h"
#include "platform/linux/vdir_reminder_store.h"
#include "platform/reminder_store.h"
#include "platform/run_loop.h"

namespace pelko::platform {

class GLibMainLoop;

class DesktopCalendarService {
public:
    using Make = std::function<std::unique_ptr<CalendarService>(CalendarService::Options)>;
    // `make` makes the service when it starts; without one it is the module's.
    explicit DesktopCalendarService(RunLoop& loop, std::vector<std::string> addresses = userCalendarAddresses(),
                                    Make make = {});
    ~DesktopCalendarService();
    DesktopCalendarService(const DesktopCalendarService&) = delete;
    DesktopCalendarService& operator=(const DesktopCalendarService&) = delete;

    // Loads the module and starts reading the service; later calls do nothing.
    void start();
    bool isStarted() const { return started_; }
    // None before the start, and when the module could not be loaded.
    CalendarService* service() const { return service_.get(); }
    // Not started counts as starting: nothing has been asked yet.
    CalendarService::State eventState() const;
    CalendarService::State taskState() const;

    // On the main loop, each burst of the service's notices once.
    Signal<> eventsChanged, remindersChanged, stateChanged;

private:
    void later(bool& pending, Signal<>& signal);

    RunLoop& loop_;
    std::vector<std::string> addresses_;
    Make make_;
    bool started_ = false;
    bool eventsPending_ = false, remindersPending_ = false, statePending_ = false;
    std::unique_ptr<GLibMainLoop> glib_;
    std::unique_ptr<CalendarService> service_;
    std::shared_ptr<int> life_ = std::make_shared<int>(0);
};

// The desktop entry of the calendar program (the one that opens text/calendar); none when
// no such program is installed.
std::optional<std::string> desktopCalendarProgram();

class DesktopEventStore final : public EventStore {
public:
    DesktopEventStore(RunLoop& loop, DesktopCalendarService& service, VdirEventStore::Options vdir);

    CalendarAccess status() override;
    // Starts the service and answers once it has (or after a bound).
    void requestAccess(std::function<void(CalendarAccess)> done) override;
    std::vector<CalendarEvent> events(Date from, Date to) override;
    // A service's event opens the calendar program, else its .ics goes to xdg-open.
    bool openEvent(const std::string& identifier) override;
    void openAccessSettings() override;
    std::string sourcesLine() override;
    bool isReading() override;

    VdirEventStore& folders() { return vdir_; }

private:
    RunLoop& loop_;
    DesktopCalendarService& service_;
    VdirEventStore vdir_;
    SubscriptionBag relays_;
    std::vector<std::shared_ptr<Subscription>> waiting_;
};

class DesktopReminderStore final : public ReminderStore {
public:
    DesktopReminderStore(RunLoop& loop, DesktopCalendarService& service, VdirReminderStore::Options vdir);

    CalendarAccess status() override;
    void requestAccess(std::function<void()> done) override;
    std::vector<Reminder> incompleteReminders() override;
    void complete(const std::string& identifier, Saved saved) override;
    // Into the service's default task list while it has task lists open, else the folders'.
    void add(const std::string& title, Saved saved) override;
    void openAccessSettings() override;

private:
    RunLoop& loop_;
    DesktopCalendarService& service_;
    VdirReminderStore vdir_;
    SubscriptionBag relays_;
    std::vector<std::shared_ptr<Subscription>> waiting_;
};

}  // namespace pelko::platform
