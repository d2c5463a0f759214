/*
 * Keeps the program's start at login as one desktop entry file, which is written, removed or read
 * back. That file is the only state here. Registration replaces it whole, which also drops a line
 * that had switched it off.
 */
#include "platform/autostart.h"

#include <fstream>

#include "platform/files.h"
#include "platform/paths.h"

namespace pelko::platform {

std::filesystem::path autostartEntryPath() { return paths::configHome() / "autostart" / "pelko.desktop"; }

// Escapes in two passes, because the second doubles the backslashes the first one adds: /a$b turns
// into "/a\$b" and then into "/a\\$b".
std::string desktopExecArgument(std::string_view argument) {
    // Inside the quotes the format escapes " ` $ and \ with a backslash, and a literal % is %%.
    std::string quoted = "\"";
    for (char c : argument) {
        if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
        if (c == '%') quoted += '%';
        quoted += c;
    }
    quoted += '"';
    // The Exec value is itself a string value, whose escapes come on top.
    std::string value;
    for (char c : quoted) {
        switch (c) {
            case '\\': value += "\\\\"; break;
            case '\n': value += "\\n"; break;
            case '\t': value += "\\t"; break;
            case '\r': value += "\\r"; break;
            default: value += c;
        }
    }
    return value;
}

LoginItemResult unregisterLoginItem() {
    std::error_code ec;
    // With an error code, a missing file gives false and no error, so removing twice succeeds.
    std::filesystem::remove(autostartEntryPath(), ec);
    if (ec) return {false, "could not remove " + autostartEntryPath().string() + ": " + ec.message()};
    return {true, {}};
}

bool isLoginItemEnabled() {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(autostartEntryPath(), ec)) return false;
    std::ifstream in(autostartEntryPath());
    if (!in) return false;
    std::string line;
    while (std::getline(in, line)) {
        if (line == "Hidden=true" || line == "X-GNOME-Autostart-enabled=false") return false;
    }
    return true;
}

LoginItemResult registerLoginItem(const std::filesystem::path& executable, std::string_view name) {
    std::string entry = "[Desktop Entry]\nType=Application\nName=";
    // A line break in the name would end the Name line and let the rest be read as further keys.
    for (char c : name)
        if (c != '\n' && c != '\r') entry += c;
    entry += "\nExec=" + desktopExecArgument(executable.string()) + "\n";
    entry += "Terminal=false\nX-GNOME-Autostart-enabled=true\n";
    auto path = autostartEntryPath();
    if (!writeFileAtomically(path, entry)) return {false, "could not write " + path.string()};
    return {true, {}};
}

}  // namespace pelko::platform
