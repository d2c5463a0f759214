// The user's calendars as the calendar model reads them: the access status, the event
// occurrences that overlap a span of time, a change signal, and opening one event in the
// desktop's calendar program. Linux: the desktop's calendar service and the vdir folders of
// iCalendar files together (platform/linux/desktop_calendars.h); tests drive the memory form.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/color.h"
#include "platform/published.h"

namespace pelko::platform {

enum class CalendarAccess { notDetermined, restricted, denied, fullAccess, writeOnly };

// One occurrence of an event. A repeating event gives one per occurrence, all with the
// event's identifier.
struct CalendarEvent {
    std::string identifier;            // empty when the item has none
    std::optional<std::string> title;  // none when the item has no summary
    Date start = 0;
    Date end = 0;
    bool isAllDay = false;
    Color color;                     // the event's own colour, else its calendar's
    std::optional<std::string> url;  // the URL field as written
    std::optional<std::string> location;
    std::optional<std::string> notes;
    bool hasMapPoint = false;  // the item carries coordinates
    bool isBirthday = false;
    bool declinedByUser = false;  // the user's own attendance is declined
    bool operator==(const CalendarEvent&) const = default;
};

class EventStore {
public:
    virtual ~EventStore() = default;

    virtual CalendarAccess status() = 0;
    // Asks for access when that means anything; `done` comes on the main loop with the new status.
    virtual void requestAccess(std::function<void(CalendarAccess)> done) = 0;
    // Occurrences of every calendar that overlap [from, to), in the store's steady order
    // (calendar, then item, then start).
    virtual std::vector<CalendarEvent> events(Date from, Date to) = 0;
    // Opens the event in the desktop's calendar program; false when it is not known.
    virtual bool openEvent(const std::string& identifier) = 0;
    // Where the user grants access again after refusing it.
    virtual void openAccessSettings() = 0;
    // One line that says where calendars are read from, for pages without access; empty when
    // there is nothing to say.
    virtual std::string sourcesLine() { return {}; }
    // Still reading the calendars: what events() gives may not be all there is yet.
    virtual bool isReading() { return false; }

    // The calendars changed (on the main loop).
    Signal<> changed;

    static EventStore& shared();
    // The program installs the desktop's; tests a memory one. nullptr restores the default,
    // an empty store that has not been granted anything.
    static void setShared(EventStore* store);
};

// Events that tests put in and whose requests they read back.
class MemoryEventStore final : public EventStore {
public:
    CalendarAccess status() override { return access; }
    void requestAccess(std::function<void(CalendarAccess)> done) override;
    std::vector<CalendarEvent> events(Date from, Date to) override;
    bool openEvent(const std::string& identifier) override {
        opened.push_back(identifier);
        return true;
    }
    void openAccessSettings() override { ++settingsOpened; }
    bool isReading() override { return reading; }

    CalendarAccess access = CalendarAccess::notDetermined;
    bool reading = false;
    // What a request grants (answered on the next turn of the main loop).
    CalendarAccess answer = CalendarAccess::fullAccess;
    std::vector<CalendarEvent> items;
    int accessRequests = 0;
    int queries = 0;
    int settingsOpened = 0;
    std::vector<std::string> opened;
};

}  // namespace pelko::platform
