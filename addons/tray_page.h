// The file tray's page in the open notch: a grid of the held files (drag one out, double-click
// to open, the hover button to let go of it), a status line, and AirDrop, Zip and Clear; or the
// dashed "Drop files here" state while the tray is empty. Files arrive by being dropped onto
// the notch, not onto this page:
//
//   TrayPage{AddOns::shared().tray}.body()
#pragma once

#include <filesystem>
#include <string>

#include "addons/file_tray.h"
#include "platform/ui/view.h"

namespace pelko {

struct TrayPage {
    FileTray& tray;

    // Prunes the tray each time it appears.
    ui::View body() const;
    // The failure when there is one, else "1 file", "3 files".
    static std::string status(const FileTray& tray);
};

struct TrayTile {
    FileTray& tray;
    std::filesystem::path file;
    bool hovering = false;

    ui::View body() const;
    static std::string hoverKey(const std::filesystem::path& file) { return "tray|" + file.string(); }
    // The file name on one line: bytes that are not UTF-8 as U+FFFD, control characters
    // (a line end is allowed in a name) as spaces.
    static std::string shownName(const std::filesystem::path& file);
};

// The desktop's icon for the file, or a document or folder symbol without one.
ui::View FileIcon(const std::filesystem::path& file, double size);

}  // namespace pelko
