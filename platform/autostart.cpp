#include "platform/autostart.h"

#include "platform/files.h"
#include "platform/paths.h"

namespace pelko::platform {

std::filesystem::path autostartEntryPath() { return paths::configHome() / "autostart" / "pelko.desktop"; }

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

LoginItemResult registerLoginItem(const std::filesystem::path& executable, std::string_view name) {
    std::string entry = "[Desktop Entry]\nType=Application\nName=";
    for (char c : name)
        if (c != '\n' && c != '\r') entry += c;
    entry += "\nExec=" + desktopExecArgument(executable.string()) + "\n";
    entry += "Terminal=false\nX-GNOME-Autostart-enabled=true\n";
    auto path = autostartEntryPath();
    if (!writeFileAtomically(path, entry)) return {false, "could not write " + path.string()};
    return {true, {}};
}

}  // namespace pelko::platform
