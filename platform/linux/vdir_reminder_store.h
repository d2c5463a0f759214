// The user's reminder lists on Linux: vdir folders (vdir.h) of iCalendar to-dos, one VTODO per
// file, read and written with libical and watched with inotify. A list is a folder that holds
// a to-do; new reminders go into the first list, or into a "Reminders" list made in the first
// folder on the first add. Completing rewrites the file atomically; nothing is ever deleted.
// Access is full while a folder exists or can be made. Main thread only.
#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "platform/linux/vdir.h"
#include "platform/reminder_store.h"
#include "platform/run_loop.h"

namespace pelko::platform {

class VdirReminderStore final : public ReminderStore {
public:
    struct Options {
        std::vector<std::filesystem::path> roots;  // reminderRoots() for the program
        double settle = 0.3;                       // seconds of quiet after a change before reading again
        size_t largestFile = 1 << 20;              // larger items are skipped
    };

    VdirReminderStore(RunLoop& loop, Options options);
    ~VdirReminderStore() override;

    CalendarAccess status() override;
    void requestAccess(std::function<void()> done) override;
    std::vector<Reminder> incompleteReminders() override;
    // The folders save at once: the answer comes before these return.
    void complete(const std::string& identifier, Saved saved) override {
        const bool ok = complete(identifier);
        if (saved) saved(ok);
    }
    void add(const std::string& title, Saved saved) override {
        const bool ok = add(title);
        if (saved) saved(ok);
    }
    // False when the reminder is unknown or the save failed.
    bool complete(const std::string& identifier);
    bool add(const std::string& title);
    void openAccessSettings() override;

    const std::vector<std::filesystem::path>& roots() const { return options_.roots; }
    // Reads the folders again now (the change watch does this by itself).
    void reload();
    size_t parseCount() const { return parses_; }

private:
    struct File {
        VdirFileKey key;
        std::vector<Reminder> open;
        bool hasTodo = false;
    };
    void scan();
    void changesArrived();
    std::filesystem::path defaultList();

    RunLoop& loop_;
    Options options_;
    std::vector<VdirCollection> lists_;  // folders that hold a to-do
    std::vector<VdirCollection> collections_;
    std::map<std::filesystem::path, File> files_;
    Cancellable settleTimer_;
    size_t parses_ = 0;
    VdirWatch watch_;  // last: it goes first, before what it calls
};

// The incomplete to-dos of one iCalendar file, the first with `identifier`, the others with
// "#" and their place added. Exposed for the fuzz target.
std::vector<Reminder> icsOpenReminders(std::string_view text, const std::string& identifier, Color color,
                                       bool* hasTodo = nullptr);
// The file with its to-do marked completed at `now`; none when it holds no such to-do.
std::optional<std::string> icsCompleted(std::string_view text, size_t index, Date now);

}  // namespace pelko::platform
