// The Downloads-folder watcher: reports files that finished downloading together.
// FIXME: the inotify watch comes with the add-ons issue.
#pragma once

#include <filesystem>
#include <functional>
#include <vector>

namespace pelko {

class DownloadsWatcher {
public:
    std::function<void(const std::vector<std::filesystem::path>&)> onFinished;
};

}  // namespace pelko
