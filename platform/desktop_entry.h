// Desktop entries: the Linux form of an application bundle. An application's desktop id
// ("org.gnome.Lollypop") names its entry file below an applications folder; the entry gives
// its name, its icon (a theme name or a file), the command that starts it and the file types
// it opens. `DesktopEntries` finds them in $XDG_DATA_HOME and $XDG_DATA_DIRS, the user's own
// first, the way desktops do.
#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/key_file.h"

namespace pelko::platform {

struct DesktopEntry {
    std::string id;
    std::filesystem::path path;
    std::string name, icon, exec, startupWMClass;
    bool terminal = false, noDisplay = false, hidden = false;
    std::vector<std::string> mimeTypes;

    // None unless the file is an application's entry with a name.
    static std::optional<DesktopEntry> from(const KeyFile& file, std::string id, std::filesystem::path path);
    // The command's arguments, its field codes dealt with (file and address codes dropped, %i,
    // %c and %k filled in); none when its quoting is broken or it names an unknown code.
    std::optional<std::vector<std::string>> arguments() const;
};

class DesktopEntries {
public:
    // The applications folders of the XDG data folders, the user's first.
    static std::vector<std::filesystem::path> standardFolders();

    explicit DesktopEntries(std::vector<std::filesystem::path> folders = standardFolders());

    // The entry of a desktop id. An id that names no entry file is taken as a program's name
    // (what a process without a desktop scope is known by): an entry whose window class or
    // command is that name, compared without case.
    std::optional<DesktopEntry> find(const std::string& id);
    // Every application the desktop shows in its menus (neither hidden nor kept out of them),
    // by name.
    std::vector<DesktopEntry> applications();

    static DesktopEntries& shared();
    static void setShared(DesktopEntries* entries);

private:
    void index();
    std::vector<std::filesystem::path> folders_;
    std::map<std::string, std::filesystem::path> files_;           // id → the file that holds it
    std::optional<std::map<std::string, std::string>> byProgram_;  // lower-cased name → id
    std::vector<std::filesystem::file_time_type> stamps_;
    bool indexed_ = false;
};

}  // namespace pelko::platform
