// The new entries of a folder, each handed over once it has stopped growing: the folder's
// listing is watched (inotify); a change brings a look a moment later, and an entry counts as
// settled when two looks in a row find it at the same size. What was there at the start, and
// every settled name while it stays, is never handed over again; a name that goes and comes
// back is new. Hidden names are never looked at. The downloads and screenshots watchers use it:
//
//   NewEntries entries(loop, [] { return folder; }, {0.4, 1.0, true, isPartial}, [](auto names) { ... });
//   entries.start();
#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/folder_watch.h"
#include "platform/run_loop.h"

namespace pelko::platform {

class NewEntries {
public:
    struct Options {
        double afterChange = 0.4;  // seconds from a change of the listing to the look
        double recheck = 1.0;      // seconds between looks while entries settle
        bool emptySettles = true;  // whether a zero-byte entry (or one whose size cannot be read) settles
        // Names looked at again every time, never settling (a browser's partial download).
        std::function<bool(const std::string& name)> skip;
    };
    using Settled = std::function<void(const std::vector<std::string>& names)>;  // sorted, never empty

    NewEntries(RunLoop& loop, std::function<std::filesystem::path()> folder, Options options, Settled settled);

    // False (and stopped) when the folder cannot be watched; a later start tries again.
    bool start();
    // Forgets what was settling; what is known stays until the next start.
    void stop();
    bool isRunning() const { return watch_ != nullptr; }
    // Takes the name as known, never to be handed over while it stays: an entry that its owner
    // put into the folder itself.
    void know(const std::string& name);

    // The folder's names that do not begin with "."; none when it cannot be listed.
    static std::vector<std::string> visibleNames(const std::filesystem::path& folder);

private:
    void schedule(double seconds);
    void look();

    RunLoop& loop_;
    std::function<std::filesystem::path()> folder_;
    Options options_;
    Settled settled_;
    std::unique_ptr<FolderWatch> watch_;
    std::set<std::string> known_;
    std::map<std::string, uintmax_t> settling_;
    Cancellable recheck_;
};

}  // namespace pelko::platform
