/*
 * Works out folders from environment variables, the password database and the user's
 * user-dirs.dirs file, with fixed fallbacks. Nothing is cached or created, so each call reads its
 * sources again. The base folders go through xdg(), and the program's own folders are built on
 * them. userDir() does the file reading and leaves the parsing to userDirIn(), which works only on
 * its arguments.
 */
#include "platform/paths.h"

#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <string_view>

namespace pelko::platform::paths {

namespace fs = std::filesystem;

namespace {
std::optional<std::string> env(const char* name) {
    const char* v = std::getenv(name);
    // A variable set to nothing counts as unset, so the callers' fallbacks apply.
    if (!v || !*v) return std::nullopt;
    return std::string(v);
}

fs::path xdg(const char* var, const char* fallback) {
    // A relative value is passed over, since it would depend on the working directory:
    // XDG_CACHE_HOME=cache still gives .cache under home.
    if (auto v = env(var); v && fs::path(*v).is_absolute()) return *v;
    return home() / fallback;
}
}  // namespace

fs::path home() {
    if (auto h = env("HOME")) return *h;
    // The record belongs to the C library and a later lookup may overwrite it; the returned path
    // is a copy.
    if (auto* pw = getpwuid(getuid()); pw && pw->pw_dir) return pw->pw_dir;
    return "/";
}

fs::path configHome() {
    return xdg("XDG_CONFIG_HOME", ".config");
}
fs::path dataHome() {
    return xdg("XDG_DATA_HOME", ".local/share");
}
fs::path stateHome() {
    return xdg("XDG_STATE_HOME", ".local/state");
}
fs::path cacheHome() {
    return xdg("XDG_CACHE_HOME", ".cache");
}

std::vector<fs::path> dataDirs() {
    std::vector<fs::path> out;
    std::string list = env("XDG_DATA_DIRS").value_or("/usr/local/share:/usr/share");
    // "/a::/b" gives "/a", "" and "/b", and the empty piece is dropped as not absolute. After the
    // last piece `at` is one past the size, which ends the loop.
    for (size_t at = 0; at <= list.size();) {
        size_t end = std::min(list.find(':', at), list.size());
        fs::path dir = list.substr(at, end - at);
        if (dir.is_absolute()) out.push_back(dir);
        at = end + 1;
    }
    return out;
}

fs::path preferences() {
    return configHome() / "pelko";
}
fs::path applicationSupport() {
    return dataHome() / "pelko";
}
fs::path logs() {
    return stateHome() / "pelko" / "logs";
}
fs::path caches() {
    return cacheHome() / "pelko";
}
fs::path temporary() {
    if (auto t = env("TMPDIR")) return *t;
    return "/tmp";
}

// The last usable line wins, because each one overwrites `found`. "$HOME//Music" still lands under
// home: relative_path() strips the leftover slash, and joining an absolute path would discard
// home.
std::optional<fs::path> userDirIn(std::string_view text, const std::string& name, const fs::path& home) {
    const std::string key = "XDG_" + name + "_DIR=";
    std::optional<fs::path> found;
    for (size_t at = 0; at < text.size();) {
        size_t end = std::min(text.find('\n', at), text.size());
        std::string_view line = text.substr(at, end - at);
        at = end + 1;
        if (line.substr(0, key.size()) != key) continue;
        std::string_view raw = line.substr(key.size());
        if (!raw.empty() && raw.back() == '\r') raw.remove_suffix(1);
        std::string value;
        bool ok = true;
        if (raw.size() >= 2 && raw.front() == '"' && raw.back() == '"') {
            // Shell quoting: a backslash keeps the next character as it is.
            std::string_view inner = raw.substr(1, raw.size() - 2);
            for (size_t i = 0; i < inner.size() && ok; ++i) {
                // An unescaped quote inside the value, or a lone backslash at its end, voids the
                // whole line.
                if (inner[i] == '"') ok = false;
                else if (inner[i] != '\\') value += inner[i];
                else if (i + 1 < inner.size()) value += inner[++i];
                else ok = false;
            }
        } else {
            value = raw;  // a hand-written bare value, read as it stands
        }
        // A rejected line leaves an earlier match standing.
        if (!ok || value.find('\0') != std::string::npos) continue;
        // Only "$HOME" itself or "$HOME/..." is relative to home; anything else must be absolute.
        if (value == "$HOME")
            found = home;
        else if (value.rfind("$HOME/", 0) == 0)
            found = home / fs::path(value.substr(6)).relative_path();
        else if (!value.empty() && value.front() == '/')
            found = fs::path(value);
    }
    return found;
}

fs::path userDir(const std::string& name, const std::string& fallback) {
    std::ifstream in(configHome() / "user-dirs.dirs", std::ios::binary);
    std::string text;
    // A settings file of a few lines: a bounded read keeps a stray huge file from stalling us.
    text.resize(64 * 1024);
    in.read(text.data(), std::streamsize(text.size()));
    // A short read is the normal case, so the text is cut to what arrived. A missing file leaves
    // it empty, and the fallback under home is used.
    text.resize(size_t(std::max<std::streamsize>(0, in.gcount())));
    if (auto dir = userDirIn(text, name, home())) return *dir;
    return home() / fallback;
}

fs::path downloads() {
    return userDir("DOWNLOAD", "Downloads");
}
fs::path pictures() {
    return userDir("PICTURES", "Pictures");
}
fs::path desktop() {
    return userDir("DESKTOP", "Desktop");
}

fs::path executablePath() {
    std::error_code ec;
    auto p = fs::read_symlink("/proc/self/exe", ec);
    return ec ? fs::path("pelko") : p;
}

fs::path executableDir() {
    std::error_code ec;
    // Reads the link itself because executablePath() falls back to a bare name, whose parent path
    // would be empty.
    auto p = fs::read_symlink("/proc/self/exe", ec);
    return ec ? fs::current_path() : p.parent_path();
}

}  // namespace pelko::platform::paths
