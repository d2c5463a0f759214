// Starting at login through an XDG autostart entry ($XDG_CONFIG_HOME/autostart/pelko.desktop).
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace pelko::platform {

struct LoginItemResult {
    bool ok = false;
    std::string error;  // why it failed, for the log
};

std::filesystem::path autostartEntryPath();
// Writes (or rewrites) the entry that starts the program at the given path at login.
LoginItemResult registerLoginItem(const std::filesystem::path& executable, std::string_view name = "Pelko");
// Removes the entry (nothing to remove is no failure).
LoginItemResult unregisterLoginItem();
// Whether the entry is there and not switched off (Hidden, or GNOME's enabled key false).
bool isLoginItemEnabled();
// One argument of an entry's Exec line: quoted, with the characters the format reserves escaped.
std::string desktopExecArgument(std::string_view argument);

}  // namespace pelko::platform
