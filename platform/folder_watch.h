// A watch on one folder's listing (inotify): calls back on the run loop whenever an entry is
// added, removed or renamed in it. Writes inside a file are not reported, so a file that keeps
// growing does not keep a watcher busy; the folder itself going away is.
//
//   auto watch = FolderWatch::start(loop, folder, [this] { scheduleLook(0.4); });
//   if (!watch) return;  // the folder could not be opened
#pragma once

#include <filesystem>
#include <functional>
#include <memory>

#include "platform/run_loop.h"

namespace pelko::platform {

class FolderWatch {
public:
    // None when the folder cannot be watched (missing, not a folder, no inotify).
    static std::unique_ptr<FolderWatch> start(RunLoop& loop, const std::filesystem::path& folder,
                                              std::function<void()> changed);
    ~FolderWatch();
    FolderWatch(const FolderWatch&) = delete;
    FolderWatch& operator=(const FolderWatch&) = delete;

private:
    FolderWatch() = default;
    void drain();

    int fd_ = -1;
    std::function<void()> changed_;
    Cancellable readable_;
};

}  // namespace pelko::platform
