/*
 * Copies the install folder into the last Applications folder and hands over to that copy, and
 * trashes the former product's folder. Both jobs come as a pair of overloads: one builds the real
 * environment from /proc, statvfs and posix_spawn, the other takes an Environment through which
 * prompts, signals, spawning and the Trash are reached. A move passes through offersMove, the
 * question, a copy under a temporary name and a rename before anything is started. The caller has
 * to quit once it returns true, since the new copy starts after a short delay.
 */
#include "settings/app_mover.h"

#include <signal.h>
#include <spawn.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <nlohmann/json.hpp>
#include <system_error>

#include "platform/bundle.h"
#include "platform/files.h"
#include "platform/instance_lock.h"
#include "platform/paths.h"
#include "platform/run_loop.h"
#include "settings/settings_window.h"

namespace pelko {

namespace fs = std::filesystem;

namespace {

// Compares whole path components, so /opt2/x isn't inside /opt. For /opt/Pelko against /opt the
// folder's parts run out without a difference and the answer is true; a folder also counts as
// inside itself. The second test accepts a folder written with a trailing slash, whose normal form
// ends in an empty component. Links aren't resolved here.
bool inside(const fs::path& item, const fs::path& folder) {
    auto a = item.lexically_normal(), b = folder.lexically_normal();
    auto [end, _] = std::mismatch(b.begin(), b.end(), a.begin(), a.end());
    (void)_;
    return end == b.end() || (std::next(end) == b.end() && end->empty());
}

// Gives an empty string when the file can't be read, isn't valid JSON or has no string under the
// key. The parser is told not to throw, so bad JSON comes back as a discarded value, which
// is_object rejects.
std::string identifierOf(const fs::path& installFolder) {
    auto text = platform::readFile(installFolder / "resources" / "Info.json");
    if (!text) return {};
    auto doc = nlohmann::json::parse(*text, nullptr, false);
    if (!doc.is_object() || !doc.contains("CFBundleIdentifier") || !doc["CFBundleIdentifier"].is_string()) return {};
    return doc["CFBundleIdentifier"].get<std::string>();
}

// Process folders are taken to be the entries whose names begin with a digit. A process whose exe
// link can't be read, say because it has just ended or belongs to another user, is left out, so
// the list may be incomplete.
std::vector<fs::path> runningExecutables() {
    std::vector<fs::path> out;
    std::error_code ec;
    const auto self = std::to_string(getpid());
    for (auto it = fs::directory_iterator("/proc", ec); !ec && it != fs::directory_iterator(); it.increment(ec)) {
        auto name = it->path().filename().string();
        if (name.empty() || !std::isdigit(static_cast<unsigned char>(name[0])) || name == self) continue;
        std::error_code e;
        auto exe = fs::read_symlink(it->path() / "exe", e);
        if (!e) out.push_back(exe);
    }
    return out;
}

void askToQuit(const fs::path& folder) {
    std::error_code ec;
    const auto self = getpid();
    for (auto it = fs::directory_iterator("/proc", ec); !ec && it != fs::directory_iterator(); it.increment(ec)) {
        auto name = it->path().filename().string();
        if (name.empty() || !std::isdigit(static_cast<unsigned char>(name[0]))) continue;
        pid_t pid = pid_t(std::stol(name));
        std::error_code e;
        auto exe = fs::read_symlink(it->path() / "exe", e);
        if (!e && pid != self && inside(exe, folder)) kill(pid, SIGTERM);  // an ordinary quit, not waited for
    }
}

// The settings window's question, answered before the launch goes on.
size_t askInSettingsWindow(const AppMover::Question& q) {
    // Shared with the button's callback, which the window may still hold after this function has
    // returned.
    auto answer = std::make_shared<std::optional<size_t>>();
    auto& window = SettingsWindow::shared();
    window.present({q.message, q.informative, q.buttons, [answer](size_t button) { *answer = button; }});
    window.show();
    platform::RunLoop::main().runWhileWaiting([answer] { return answer->has_value(); }, 24 * 3600);
    // After 24 hours without a choice the last button is answered, which for the move question is
    // index 1, Not Now. Should the answer still be unset, the button count is returned, and
    // moveIfNeeded takes any index but 0 as a refusal.
    if (!answer->has_value()) window.answer(q.buttons.empty() ? 0 : q.buttons.size() - 1);
    return answer->value_or(q.buttons.size());
}

}  // namespace

AppMover::Environment AppMover::programEnvironment() {
    Environment env;
    auto exe = platform::paths::executablePath();
    env.installFolder = exe.parent_path();
    env.executableName = exe.filename().string();
    env.home = platform::paths::home();
    env.applicationsFolders = {"/opt", env.home / "Applications"};
    // A failed statvfs counts as writable, so it never leads to an offer.
    env.isReadOnly = [](const fs::path& folder) {
        struct statvfs st;
        return statvfs(folder.c_str(), &st) == 0 && (st.f_flag & ST_RDONLY);
    };
    env.ask = askInSettingsWindow;
    env.run = [](const std::string& path, const std::vector<std::string>& arguments) {
        // In a session of its own, so it lives on when this process quits.
        std::vector<char*> argv{const_cast<char*>(path.c_str())};
        // The array only points into path and arguments, which stay alive until posix_spawn
        // returns. Its first entry is the path itself, so arguments holds no program name.
        for (const auto& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        posix_spawnattr_t attributes;
        posix_spawnattr_init(&attributes);
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
        // The moved copy takes over from this one, which quits: it is given the one-copy lock.
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // Has to come before posix_spawn, which carries out the recorded actions in the child.
        if (auto* lock = platform::InstanceLock::held()) lock->passTo(actions);
        pid_t pid;
        posix_spawn(&pid, path.c_str(), &actions, &attributes, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attributes);
    };
    env.runningExecutables = runningExecutables;
    env.askToQuit = askToQuit;
    env.trash = [](const fs::path& item) { return platform::moveToTrash(item); };
    return env;
}

bool AppMover::isInstalled(const Environment& env) {
    for (const auto& folder : env.applicationsFolders)
        if (inside(env.installFolder, folder)) return true;
    return false;
}

// The installed check comes first, so a Downloads folder inside an Applications folder is no
// reason to move.
bool AppMover::offersMove(const Environment& env) {
    if (isInstalled(env)) return false;
    for (const auto& part : env.installFolder)
        if (part == "Downloads") return true;
    return env.isReadOnly && env.isReadOnly(env.installFolder);
}

bool AppMover::moveIfNeeded() {
    return moveIfNeeded(programEnvironment());
}

bool AppMover::moveIfNeeded(const Environment& env) {
    if (!offersMove(env) || !env.ask) return false;
    size_t answer = env.ask({"Move Pelko to your Applications folder?",
                             "Pelko needs to be in Applications to keep its permissions and to start when you log in.",
                             {"Move to Applications", "Not Now"}});
    if (answer != 0) return false;
    if (env.applicationsFolders.empty()) return false;
    const fs::path target = env.applicationsFolders.back();
    std::error_code ec;
    fs::path destination = target / "Pelko";
    // Each early return in here is a failed move and leads to the manual instructions below.
    bool moved = [&] {
        fs::create_directories(target, ec);
        if (ec) return false;
        // The status is taken without following links, so a dangling link at the destination is
        // found and cleared away too.
        if (fs::exists(fs::symlink_status(destination, ec))) {
            if (env.askToQuit) env.askToQuit(destination);
            if (!env.trash || !env.trash(destination)) return false;
        }
        // Copied beside the target first, so a failed copy leaves nothing half there.
        fs::path partial = target / ".Pelko.moving";
        // Clears what an interrupted earlier attempt may have left under the temporary name.
        fs::remove_all(partial, ec);
        fs::copy(env.installFolder, partial, fs::copy_options::recursive | fs::copy_options::copy_symlinks, ec);
        if (ec || !fs::exists(partial / env.executableName)) {
            fs::remove_all(partial, ec);
            return false;
        }
        // Both names lie in the same folder, so the finished copy takes its final name in one
        // step.
        fs::rename(partial, destination, ec);
        if (ec) {
            fs::remove_all(partial, ec);
            return false;
        }
        return true;
    }();
    if (!moved) {
        if (env.ask)
            env.ask({"Couldn't move Pelko",
                     "Please move Pelko's folder into your Applications folder yourself, then open it from there.",
                     {"OK"}});
        return false;
    }
    // The shell outlives this process and starts the copy a moment after it has gone; the path
    // is its own argument ($0), never part of the command.
    if (env.run) env.run("/bin/sh", {"-c", "sleep 0.7; exec \"$0\"", (destination / env.executableName).string()});
    return true;
}

void AppMover::removeLegacyCopy() {
    removeLegacyCopy(programEnvironment());
}

void AppMover::removeLegacyCopy(const Environment& env) {
    std::error_code ec;
    // Links are resolved on both sides, so the running folder is recognised by whatever path it
    // was reached.
    const fs::path running = fs::weakly_canonical(env.installFolder, ec);
    for (const auto& folder : env.applicationsFolders) {
        fs::path legacy = folder / "Plix";
        if (!fs::is_directory(legacy, ec)) continue;
        fs::path resolved = fs::weakly_canonical(legacy, ec);
        if (resolved == running) continue;
        if (identifierOf(legacy) != legacyIdentifier) continue;
        bool runs = false;
        if (env.runningExecutables)
            for (const auto& exe : env.runningExecutables())
                if (inside(fs::weakly_canonical(exe, ec), resolved)) runs = true;
        if (runs) continue;  // tried again at the next launch
        if (env.trash) env.trash(legacy);
    }
}

}  // namespace pelko
