// The vdir layout that calendar and task tools share (vdirsyncer, khal, todoman): one folder
// per collection holding one iCalendar file per item, with optional "displayname" and "color"
// files. This finds the collections and their items; reading the items is ics_document.h's.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/color.h"
#include "platform/run_loop.h"

namespace pelko::platform {

struct VdirCollection {
    std::filesystem::path folder;
    std::string displayName;     // the "displayname" file, else the folder's name
    std::optional<Color> color;  // the "color" file, when it holds a colour
    bool operator==(const VdirCollection&) const = default;
};

// Where the user's calendars are kept: the folders of PELKO_CALENDARS (separated by ":")
// when it is set, else $XDG_DATA_HOME/calendars and ~/.calendars.
std::vector<std::filesystem::path> calendarRoots();
// Where the user's reminder lists are kept: the folders of PELKO_REMINDERS when it is set,
// else the same folders as the calendars (task tools keep their lists beside them).
std::vector<std::filesystem::path> reminderRoots();

// The collections under the roots, sorted by folder. A collection is a folder that holds an
// item or a metadata file; a folder that holds neither is looked into once more (an account
// folder with its calendars inside). `searched` receives every folder looked at, collections
// included, for a caller that watches them.
std::vector<VdirCollection> findCollections(const std::vector<std::filesystem::path>& roots,
                                            std::vector<std::filesystem::path>* searched = nullptr);

// Whether a file name is an item of a collection: it ends in ".ics" and is neither hidden nor
// a temporary file of a writer.
bool isItemName(std::string_view name);
// The item files of a collection, sorted by name.
std::vector<std::filesystem::path> collectionItems(const std::filesystem::path& folder);

// What tells a changed item file from an unchanged one without reading it.
struct VdirFileKey {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = -1;
    long mtimeSeconds = 0, mtimeNanos = 0, ctimeSeconds = 0, ctimeNanos = 0;
    bool operator==(const VdirFileKey&) const = default;
};
// The key of a regular file; none when the path is missing or not a regular file.
std::optional<VdirFileKey> vdirFileKey(const std::filesystem::path& file);

// The change watch on the folders of the collections and their roots (inotify). The changes
// that could be read at once go to `arrived` on the run loop, each with the watched folder it
// happened in. Without inotify nothing is watched, and the notice names `what`.
class VdirWatch {
public:
    struct Change {
        std::filesystem::path folder;  // empty when the folder is no longer watched
        std::string name;              // the entry changed; empty when it is the folder itself
        bool isFolder = false;         // the watched folder itself, or a folder inside it
    };

    VdirWatch(RunLoop& loop, std::string_view what, std::function<void(const std::vector<Change>&)> arrived);
    ~VdirWatch();
    VdirWatch(const VdirWatch&) = delete;
    VdirWatch& operator=(const VdirWatch&) = delete;

    // Watches these folders from now on, and no others.
    void watch(const std::vector<std::filesystem::path>& folders);

private:
    void drain();

    int fd_ = -1;
    std::map<std::filesystem::path, int> watches_;
    std::function<void(const std::vector<Change>&)> arrived_;
    Cancellable readable_;
};

// "#RRGGBB", "#RRGGBBAA", "#RGB" or a CSS colour name, as calendars write colours.
std::optional<Color> parseColor(std::string_view text);

}  // namespace pelko::platform
