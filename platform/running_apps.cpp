/*
 * Finds running processes, works out which desktop application a process belongs to, and reports
 * when one ends. The /proc implementation takes the last component of a process's cgroup path,
 * parses a desktop id out of it and falls back to the executable's file name; that id then leads
 * to a display name through the XDG desktop entries. The in-memory implementation answers from
 * vectors that its user fills in and signals an exit when told to terminate a pid. Shared lookups
 * in the base class build on list() and app().
 */
#include "platform/running_apps.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "platform/files.h"
#include "platform/service_slot.h"

namespace pelko::platform {

namespace fs = std::filesystem;

// ProcRunningApps has to override this: its list() calls app() for each pid, so this default would
// recurse without end there.
std::optional<RunningApp> RunningApps::app(int pid) {
    for (auto& a : list()) {
        if (a.pid == pid) return a;
    }
    return std::nullopt;
}

std::optional<std::string> desktopEntryName(const std::string& entry) {
    std::istringstream in(entry);
    bool main = false;
    for (std::string line; std::getline(in, line);) {
        // With CRLF endings the group header would otherwise not equal "[Desktop Entry]" and the
        // name would keep a stray character.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        // Any later group, such as a desktop action, switches matching off again, so its own Name=
        // is not taken. Localized keys like Name[de]= don't match the prefix, and an empty Name=
        // is passed over.
        if (line.starts_with("["))
            main = line == "[Desktop Entry]";
        else if (main && line.starts_with("Name=") && line.size() > 5)
            return line.substr(5);
    }
    return std::nullopt;
}

std::optional<std::string> applicationName(const std::string& desktopId) {
    // The id becomes part of a file name below, so a slash would let it point outside the
    // applications folders.
    if (desktopId.empty() || desktopId.find('/') != std::string::npos) return std::nullopt;
    std::vector<fs::path> dirs;
    const char* home = std::getenv("XDG_DATA_HOME");
    const char* user = std::getenv("HOME");
    if (home && *home)
        dirs.emplace_back(home);
    else if (user && *user)
        dirs.push_back(fs::path(user) / ".local/share");
    const char* data = std::getenv("XDG_DATA_DIRS");
    std::istringstream list(data && *data ? data : "/usr/local/share:/usr/share");
    // An empty piece, as in "/a::/b", would turn into a path relative to the working directory.
    for (std::string dir; std::getline(list, dir, ':');)
        if (!dir.empty()) dirs.emplace_back(dir);
    // The user's folder comes first, so its entry hides a system one of the same id. The first
    // readable file decides, even when it holds no name.
    for (auto& dir : dirs)
        if (auto text = readFile(dir / "applications" / (desktopId + ".desktop"))) return desktopEntryName(*text);
    return std::nullopt;
}

std::optional<std::string> RunningApps::localizedName(int pid) {
    auto a = app(pid);
    if (!a) return std::nullopt;
    return applicationName(a->bundleID);
}

RunningApps& RunningApps::shared() {
    static ProcRunningApps proc;
    return ServiceSlot<RunningApps>::get(proc);
}

void RunningApps::setShared(RunningApps* service) {
    ServiceSlot<RunningApps>::set(service);
}

bool RunningApps::isRunning(const std::string& bundleID) {
    for (auto& a : list())
        if (a.bundleID == bundleID) return true;
    return false;
}

Subscription MemoryRunningApps::watchExit(RunLoop&, int pid, std::function<void()> ended) {
    // The signal is created at the first watch of a pid; a std::map leaves the existing ones in
    // place as others are added.
    return exits_[pid].subscribe([ended = std::move(ended)] { ended(); });
}

void MemoryRunningApps::terminate(int pid) {
    // The process leaves the list before the signal goes out, so a watcher that calls list() or
    // isRunning() no longer finds it.
    std::erase_if(apps, [pid](const RunningApp& a) { return a.pid == pid; });
    auto it = exits_.find(pid);
    if (it == exits_.end()) return;
    it->second.send();
}

std::optional<int> MemoryRunningApps::responsiblePid(int pid) {
    for (auto& [p, r] : responsible) {
        if (p == pid) return r;
    }
    return std::nullopt;
}

std::optional<std::string> MemoryRunningApps::localizedName(int pid) {
    for (auto& [p, name] : names) {
        if (p == pid) return name;
    }
    return std::nullopt;
}

std::optional<std::string> MemoryRunningApps::bundleIdentifier(const fs::path& bundle) {
    for (auto& [path, id] : bundles) {
        // Paths compare by their components without touching the disk, so "/a/b" and "/a/b/"
        // differ. The first matching pair wins.
        if (path == bundle) return id;
    }
    return std::nullopt;
}

std::optional<std::string> desktopIdFromCgroup(const std::string& cgroup) {
    auto slash = cgroup.find_last_of('/');
    std::string unit = slash == std::string::npos ? cgroup : cgroup.substr(slash + 1);
    while (!unit.empty() && std::isspace(static_cast<unsigned char>(unit.back()))) unit.pop_back();
    if (unit.rfind("app-", 0) != 0) return std::nullopt;
    std::string body;
    // The prefix ends in a dash and the suffix starts with a dot, so they can't overlap and size()
    // - 10 never wraps around.
    if (unit.size() > 6 && unit.compare(unit.size() - 6, 6, ".scope") == 0) {
        // app-<launcher>-<id>-<number>.scope, or app-<id>-<number>.scope
        body = unit.substr(4, unit.size() - 10);
        // For "app-gnome-org.gnome.Lollypop-4211.scope" the body is
        // "gnome-org.gnome.Lollypop-4211"; cutting at the last dash drops the number and cutting
        // after the first drops the launcher, leaving "org.gnome.Lollypop".
        auto dash = body.find_last_of('-');
        if (dash == std::string::npos) return std::nullopt;
        body = body.substr(0, dash);
        if (auto first = body.find('-'); first != std::string::npos) body = body.substr(first + 1);
    } else if (auto at = unit.find('@'); at != std::string::npos) {
        body = unit.substr(4, at - 4);  // app-<id>@<random>.service
    } else if (unit.size() > 8 && unit.compare(unit.size() - 8, 8, ".service") == 0) {
        body = unit.substr(4, unit.size() - 12);
    } else {
        return std::nullopt;
    }
    // Unit names escape characters as \xNN; desktop ids keep the unescaped form. Any program
    // may name its own scope: an escape that is not two hex digits stays as it is written, and
    // what no desktop id holds (a slash, a control character) gives none.
    auto hex = [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; };
    std::string out;
    // Unescaping comes after the splitting at dashes, so a dash written as \x2d stays part of the
    // id.
    for (size_t i = 0; i < body.size(); ++i) {
        if (body[i] == '\\' && i + 3 < body.size() && body[i + 1] == 'x' && hex(body[i + 2]) && hex(body[i + 3])) {
            // "\x2d" gives 0x2D, a dash. The hex checks keep stoi from throwing, and i += 3 with
            // the loop's own step passes the four characters.
            out += static_cast<char>(std::stoi(body.substr(i + 2, 2), nullptr, 16));
            i += 3;
        } else {
            out += body[i];
        }
    }
    if (out.empty()) return std::nullopt;
    // Checked on the decoded text, so an escaped slash (\x2f) is refused as well.
    for (char c : out)
        if (c == '/' || static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return std::nullopt;
    return out;
}

namespace {
fs::path procDir(int pid) {
    return fs::path("/proc") / std::to_string(pid);
}

std::optional<std::string> cgroupOf(int pid) {
    auto text = readFile(procDir(pid) / "cgroup");
    if (!text) return std::nullopt;
    std::istringstream in(*text);
    std::string line;
    while (std::getline(in, line)) {
        // "0::" starts the cgroup v2 entry; the three characters are cut off and the path remains.
        if (line.rfind("0::", 0) == 0) return line.substr(3);
    }
    return std::nullopt;
}

std::optional<int> parentOf(int pid) {
    auto text = readFile(procDir(pid) / "stat");
    if (!text) return std::nullopt;
    auto close = text->rfind(')');  // the command name may hold spaces and parentheses
    if (close == std::string::npos) return std::nullopt;
    // Skips the parenthesis and the space after it: "4211 (my (app)) S 1200" leaves "S 1200", so
    // the parent is 1200.
    std::istringstream in(text->substr(close + 2));
    char state;
    int ppid;
    if (!(in >> state >> ppid)) return std::nullopt;
    return ppid;
}
}  // namespace

std::optional<RunningApp> ProcRunningApps::app(int pid) {
    std::error_code ec;
    auto exe = fs::read_symlink(procDir(pid) / "exe", ec);
    // The link can't be read for a kernel thread, a process that has ended or one we lack
    // permission for; list() leaves these out too.
    if (ec) return std::nullopt;
    RunningApp a;
    a.pid = pid;
    a.bundlePath = exe;
    auto cgroup = cgroupOf(pid);
    auto id = cgroup ? desktopIdFromCgroup(*cgroup) : std::nullopt;
    a.bundleID = id ? *id : exe.filename().string();
    return a;
}

std::vector<RunningApp> ProcRunningApps::list() {
    std::vector<RunningApp> out;
    std::error_code ec;
    for (auto& entry : fs::directory_iterator("/proc", ec)) {
        auto name = entry.path().filename().string();
        if (name.empty() ||
            !std::all_of(name.begin(), name.end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)); }))
            continue;
        // A process may end between the directory read and this call; app() then gives none and it
        // is skipped.
        if (auto a = app(std::stoi(name))) out.push_back(*a);
    }
    return out;
}

std::optional<int> ProcRunningApps::responsiblePid(int pid) {
    // The outermost ancestor in the same app scope: the application that started the process.
    auto cgroup = cgroupOf(pid);
    if (!cgroup || !desktopIdFromCgroup(*cgroup)) return std::nullopt;
    int top = pid;
    // If 300 was started by 200 and 200 by 100, all in one scope, and 100's parent lies outside
    // it, the answer is 100. A process whose parent is elsewhere answers for itself. The limit
    // bounds the climb, since parents are read one by one while processes come and go.
    for (int guard = 0; guard < 64; ++guard) {
        auto parent = parentOf(top);
        if (!parent || *parent <= 1 || cgroupOf(*parent) != cgroup) break;
        top = *parent;
    }
    return top;
}

Subscription ProcRunningApps::watchExit(RunLoop& loop, int pid, std::function<void()> ended) {
    // Owns the process descriptor and whichever of the two handles is in use: readable when the
    // descriptor opened, gone when it did not.
    struct Watch {
        int fd = -1;
        Cancellable readable, gone;
        ~Watch() {
            if (fd >= 0) close(fd);
        }
    };
    auto watch = std::make_shared<Watch>();
    // Every caller holds the Subscription, so the watch lives exactly as long as it does.
    std::weak_ptr<Watch> weak = watch;
    // Holds the watch weakly, so the task stored in the loop doesn't keep the descriptor open
    // after the subscription ends. The lock keeps it alive while ended() runs, even if that drops
    // the subscription.
    auto fire = [weak, ended = std::move(ended)] {
        auto w = weak.lock();
        if (!w) return;
        // The descriptor stays readable once the process has ended and file watches are
        // level-triggered, so without this ended() would run again on later turns.
        w->readable.cancel();
        ended();
    };
    watch->fd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
    // Goes through a zero-delay timer instead of calling ended() here, so the caller has its
    // Subscription before the callback runs.
    if (watch->fd < 0)
        watch->gone = loop.schedule(0, fire);  // already gone (or never there)
    else
        watch->readable = loop.watchReadable(watch->fd, fire);
    // This capture is the one lasting owner; resetting it closes the descriptor and cancels the
    // pending watch or timer.
    return Subscription([watch]() mutable { watch.reset(); });
}

}  // namespace pelko::platform
