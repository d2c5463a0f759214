#include "platform/paths.h"

#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>

namespace pelko::platform::paths {

namespace fs = std::filesystem;

namespace {
std::optional<std::string> env(const char* name) {
    const char* v = std::getenv(name);
    if (!v || !*v) return std::nullopt;
    return std::string(v);
}

fs::path xdg(const char* var, const char* fallback) {
    if (auto v = env(var); v && fs::path(*v).is_absolute()) return *v;
    return home() / fallback;
}
}  // namespace

fs::path home() {
    if (auto h = env("HOME")) return *h;
    if (auto* pw = getpwuid(getuid()); pw && pw->pw_dir) return pw->pw_dir;
    return "/";
}

fs::path configHome() { return xdg("XDG_CONFIG_HOME", ".config"); }
fs::path dataHome() { return xdg("XDG_DATA_HOME", ".local/share"); }
fs::path stateHome() { return xdg("XDG_STATE_HOME", ".local/state"); }
fs::path cacheHome() { return xdg("XDG_CACHE_HOME", ".cache"); }

std::vector<fs::path> dataDirs() {
    std::vector<fs::path> out;
    std::string list = env("XDG_DATA_DIRS").value_or("/usr/local/share:/usr/share");
    for (size_t at = 0; at <= list.size();) {
        size_t end = std::min(list.find(':', at), list.size());
        fs::path dir = list.substr(at, end - at);
        if (dir.is_absolute()) out.push_back(dir);
        at = end + 1;
    }
    return out;
}

fs::path preferences() { return configHome() / "pelko"; }
fs::path applicationSupport() { return dataHome() / "pelko"; }
fs::path logs() { return stateHome() / "pelko" / "logs"; }
fs::path caches() { return cacheHome() / "pelko"; }
fs::path temporary() {
    if (auto t = env("TMPDIR")) return *t;
    return "/tmp";
}

fs::path userDir(const std::string& name, const std::string& fallback) {
    std::ifstream in(configHome() / "user-dirs.dirs");
    std::string line, key = "XDG_" + name + "_DIR=";
    while (std::getline(in, line)) {
        if (line.rfind(key, 0) != 0) continue;
        std::string value = line.substr(key.size());
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
        if (value.rfind("$HOME", 0) == 0) return home().string() + value.substr(5);
        if (fs::path(value).is_absolute()) return value;
    }
    return home() / fallback;
}

fs::path downloads() { return userDir("DOWNLOAD", "Downloads"); }
fs::path pictures() { return userDir("PICTURES", "Pictures"); }
fs::path desktop() { return userDir("DESKTOP", "Desktop"); }

fs::path executablePath() {
    std::error_code ec;
    auto p = fs::read_symlink("/proc/self/exe", ec);
    return ec ? fs::path("pelko") : p;
}

fs::path executableDir() {
    std::error_code ec;
    auto p = fs::read_symlink("/proc/self/exe", ec);
    return ec ? fs::current_path() : p.parent_path();
}

}  // namespace pelko::platform::paths
