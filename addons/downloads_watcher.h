// The Downloads-folder watcher: reports, in one batch, the new entries that finished
// downloading. It watches the folder's listing; after changes settle it looks at the entries,
// waits until each new one stops growing, and reports those a browser or download tool marked
// with where they came from (the "user.xdg.origin.url" attribute that Chromium-based browsers,
// wget --xattr and curl --xattr write). What was there at the start, unfinished downloads and
// the user's own files are never reported.
// Held by the add-on registry, which switches it on while the downloads add-on runs and the
// welcome guide has been seen; the notch controller sets onFinished.
#pragma once

#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "platform/new_entries.h"
#include "platform/run_loop.h"

namespace pelko {

class DownloadsWatcher {
public:
    // Extensions, in lower case, of the files browsers write while a download runs.
    static const std::set<std::string>& partial();
    static constexpr const char* originAttribute = "user.xdg.origin.url";

    DownloadsWatcher(platform::RunLoop& loop, std::filesystem::path folder);

    const std::filesystem::path folder;
    // A non-empty batch, sorted by file name.
    std::function<void(const std::vector<std::filesystem::path>&)> onFinished;

    // A request for the state it is in changes nothing. A folder that cannot be watched
    // leaves it stopped, silently.
    void setRunning(bool on);
    bool isRunning() const { return entries_.isRunning(); }

    static bool cameFromInternet(const std::filesystem::path& file);
    static bool isPartial(const std::string& name);

private:
    platform::NewEntries entries_;
};

}  // namespace pelko
