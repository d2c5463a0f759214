// The user's calendars on Linux: the vdir folders (vdir.h) read with libical, watched with
// inotify. A file is parsed once and kept until it changes; the occurrences of each file are
// kept for the span last asked for, so repeated questions about the same days cost a filter.
// Access is full while at least one calendar folder exists and is readable; asking creates
// nothing. Main thread only.
#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/event_store.h"
#include "platform/linux/vdir.h"
#include "platform/run_loop.h"

namespace pelko::platform {

class VdirEventStore final : public EventStore {
public:
    struct Options {
        std::vector<std::filesystem::path> roots;  // calendarRoots() for the program
        std::vector<std::string> addresses;        // userCalendarAddresses() for the program
        double settle = 0.3;                       // seconds of quiet after a change before reading again
        size_t largestFile = 4 << 20;              // larger items are skipped
    };
    // The user's calendars, from the folders and addresses the environment names.
    static Options userOptions();

    VdirEventStore(RunLoop& loop, Options options);
    ~VdirEventStore() override;

    CalendarAccess status() override;
    void requestAccess(std::function<void(CalendarAccess)> done) override;
    std::vector<CalendarEvent> events(Date from, Date to) override;
    // Opens the item's file (as a file:// address) with the desktop's program for calendars.
    bool openEvent(const std::string& identifier) override;
    void openAccessSettings() override;

    const std::vector<std::filesystem::path>& roots() const { return options_.roots; }
    // Files parsed so far, for tests and benchmarks.
    size_t parseCount() const { return parses_; }
    // Reads the folders again now (the change watch does this by itself).
    void reload();

private:
    struct Item;
    struct Collection;
    void scan();
    // Reads a calendar's folder again: new and changed files are parsed, the rest kept.
    void readCollection(Collection& collection, bool sameMeta);
    void changesArrived(const std::vector<VdirWatch::Change>& changes);

    RunLoop& loop_;
    Options options_;
    std::vector<Collection> collections_;
    Cancellable settleTimer_;
    size_t parses_ = 0;
    std::set<std::filesystem::path> skipped_;  // files already reported as unreadable
    std::set<std::filesystem::path> dirty_;    // calendars whose items changed
    bool rediscover_ = false;                  // calendars may have come or gone
    VdirWatch watch_;                          // last: it goes first, before what it calls
};

}  // namespace pelko::platform
