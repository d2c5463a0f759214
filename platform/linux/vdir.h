// The vdir layout that calendar and task tools share (vdirsyncer, khal, todoman): one folder
// per collection holding one iCalendar file per item, with optional "displayname" and "color"
// files. This finds the collections and their items; reading the items is ics_document.h's.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/color.h"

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

// "#RRGGBB", "#RRGGBBAA", "#RGB" or a CSS colour name, as calendars write colours.
std::optional<Color> parseColor(std::string_view text);

}  // namespace pelko::platform
