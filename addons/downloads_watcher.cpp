/*
 * Narrows the new entries that NewEntries reports as settled down to those marked with an origin,
 * and hands them on as full paths in one batch. Partial names are filtered by isPartial, which is
 * passed to NewEntries.
 */
#include "addons/downloads_watcher.h"

#include <algorithm>
#include <cctype>

#include "platform/files.h"

namespace fs = std::filesystem;

namespace pelko {

const std::set<std::string>& DownloadsWatcher::partial() {
    static const std::set<std::string> extensions{"download", "crdownload", "part", "partial", "opdownload", "tmp"};
    return extensions;
}

bool DownloadsWatcher::isPartial(const std::string& name) {
    // Only the last extension counts: "film.mp4.CRDOWNLOAD" gives "crdownload", while "film.mp4"
    // gives "mp4" and is no partial file.
    std::string ext = fs::path(name).extension().string();
    if (!ext.empty()) ext.erase(0, 1);
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return partial().contains(ext);
}

// A look 0.4 s after the listing last changed, then every second while entries settle; an
// entry that stays empty (or unreadable) settles at size 0.
DownloadsWatcher::DownloadsWatcher(platform::RunLoop& loop, fs::path folder)
    : folder(std::move(folder)),
      entries_(
          loop, [this] { return this->folder; }, {0.4, 1.0, true, isPartial},
          [this](const std::vector<std::string>& names) {
              std::vector<fs::path> finished;
              for (const auto& name : names)
                  if (cameFromInternet(this->folder / name)) finished.push_back(this->folder / name);
              // A batch without any marked file makes no call, and an unset onFinished is allowed.
              if (!finished.empty() && onFinished) onFinished(finished);
          }) {}

void DownloadsWatcher::setRunning(bool on) {
    if (on == isRunning()) return;
    if (on)
        entries_.start();
    else
        entries_.stop();
}

bool DownloadsWatcher::cameFromInternet(const fs::path& file) {
    // A missing attribute and an empty one both count as not downloaded.
    auto size = platform::extendedAttributeSize(file, originAttribute);
    return size && *size > 0;
}

}  // namespace pelko
