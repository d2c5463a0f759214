// The platform's folders mapped to the XDG ones, in one place.
// Preferences → $XDG_CONFIG_HOME/pelko, Application Support → $XDG_DATA_HOME/pelko,
// Logs → $XDG_STATE_HOME/pelko/logs; Downloads, Pictures and Desktop from user-dirs.dirs.
// Every call reads the environment afresh, so tests can point it at a temporary folder.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace pelko::platform::paths {

std::filesystem::path home();
std::filesystem::path configHome();
std::filesystem::path dataHome();
std::filesystem::path stateHome();
std::filesystem::path cacheHome();
// $XDG_DATA_DIRS in order (/usr/local/share and /usr/share when it is unset); relative entries are skipped.
std::vector<std::filesystem::path> dataDirs();

std::filesystem::path preferences();         // $XDG_CONFIG_HOME/pelko
std::filesystem::path applicationSupport();  // $XDG_DATA_HOME/pelko
std::filesystem::path logs();                // $XDG_STATE_HOME/pelko/logs
std::filesystem::path caches();              // $XDG_CACHE_HOME/pelko
std::filesystem::path temporary();           // $TMPDIR or /tmp

// The folder that user-dirs.dirs text names for `name` (the last line for it wins, as the shell
// reads it), or none when no line names a usable one.
std::optional<std::filesystem::path> userDirIn(std::string_view text, const std::string& name,
                                               const std::filesystem::path& home);
// A user folder from user-dirs.dirs ("DOWNLOAD", "PICTURES", "DESKTOP", ...), else home/fallback.
std::filesystem::path userDir(const std::string& name, const std::string& fallback);
std::filesystem::path downloads();
std::filesystem::path pictures();
std::filesystem::path desktop();

// The folder of the running executable.
std::filesystem::path executableDir();
// The running executable itself ("pelko" when it cannot be read).
std::filesystem::path executablePath();

}  // namespace pelko::platform::paths
