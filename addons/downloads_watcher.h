// The Downloads-folder watcher: reports files that finished downloading together.
// Held by the add-on registry, which switches it on while the downloads add-on runs and the
// welcome guide has been seen; the notch controller sets onFinished.
// FIXME: the inotify watch comes with the files-and-clipboard issue; until then switching
// keeps only the state.
#pragma once

#include <filesystem>
#include <functional>
#include <vector>

namespace pelko {

class DownloadsWatcher {
public:
    explicit DownloadsWatcher(std::filesystem::path folder = {}) : folder(std::move(folder)) {}

    const std::filesystem::path folder;
    std::function<void(const std::vector<std::filesystem::path>&)> onFinished;

    // A request for the state it is in changes nothing.
    void setRunning(bool on) { running_ = on; }
    bool isRunning() const { return running_; }

private:
    bool running_ = false;
};

}  // namespace pelko
