/*
 * Starts the user's other programs and asks the desktop which one is the default for a file type.
 * The starting calls end in startDetached, which resolves the program, spawns it in a session of
 * its own and leaves a thread to reap it, so a true result says that a process began, not that it
 * succeeded. Questions about defaults run xdg-mime on the run loop: askDefault collects its
 * output, and its two callers open or look up the id it yields. Desktop ids resolve through
 * DesktopEntries, where a hidden entry counts as absent.
 */
#include "platform/workspace.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <thread>

#include "platform/desktop_entry.h"
#include "platform/process.h"
#include "platform/run_loop.h"
#include "platform/system_log.h"

extern char** environ;

namespace pelko::platform {

namespace {
// Not owned: whoever installs a workspace keeps it alive until another, or null, replaces it.
Workspace* installed = nullptr;
}

Workspace::~Workspace() = default;

Workspace& Workspace::shared() {
    if (installed) return *installed;
    static DesktopWorkspace desktop;
    return desktop;
}

void Workspace::setShared(Workspace* workspace) {
    installed = workspace;
}

// An entry that is found but fails to start does not end the search; the next id gets its turn. An
// empty list gives false.
bool Workspace::openAnyApplication(const std::vector<std::string>& desktopIds) {
    for (const auto& id : desktopIds)
        if (openApplication(id)) return true;
    return false;
}

const std::vector<std::string>& Workspace::systemMonitors() {
    static const std::vector<std::string> ids = {
        "org.gnome.SystemMonitor",
        "gnome-system-monitor",  // GNOME
        "org.kde.plasma-systemmonitor",
        "plasma-systemmonitor",  // KDE Plasma
        "xfce4-taskmanager",
        "org.xfce.taskmanager",  // Xfce
    };
    return ids;
}

bool Workspace::launchEntry(const std::filesystem::path& entryFile) {
    // The path is one argument of its own, so no name in it can reach a shell, and an absolute
    // one, so no name can pass for an option.
    std::error_code ec;
    const std::filesystem::path file = std::filesystem::absolute(entryFile, ec);
    if (ec) return false;
    return startDetached({"gio", "launch", file.string()});
}

bool Workspace::openSoundSettings() {
    // GNOME's settings, else the PulseAudio mixer.
    if (startDetached({"gnome-control-center", "sound"}) || startDetached({"pavucontrol"})) return true;
    platformNotice("no sound settings to open (neither gnome-control-center nor pavucontrol is installed)");
    return false;
}

// Looks for the same two programs that openSoundSettings tries; the two must change together, or
// this could promise settings the other cannot open.
bool Workspace::hasSoundSettings() const {
    return !findProgram("gnome-control-center").empty() || !findProgram("pavucontrol").empty();
}

bool Workspace::hasAnyApplication(const std::vector<std::string>& desktopIds) const {
    for (const auto& id : desktopIds)
        if (auto entry = DesktopEntries::shared().find(id); entry && !entry->hidden) return true;
    return false;
}

bool Workspace::revealFiles(const std::vector<std::filesystem::path>& files) {
    // The folder: selecting the files is the file manager's, over D-Bus (FileManagerWorkspace).
    if (files.empty()) return false;
    // Given /music/a/1.flac and /music/b/2.flac, this opens /music/a; the second path plays no
    // part.
    return openURL(files.front().parent_path().string());
}

bool startDetached(const std::vector<std::string>& arguments) {
    if (arguments.empty()) return false;
    // posix_spawn does not search $PATH, so a bare name is resolved here; one with a slash is
    // taken as it stands.
    std::string program =
        arguments.front().find('/') == std::string::npos ? findProgram(arguments.front()) : arguments.front();
    if (program.empty()) return false;
    std::vector<char*> argv;
    for (const auto& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);

    // A session of its own (it outlives the program and its terminal), with a fresh program's
    // signal state.
    posix_spawnattr_t attributes;
    initChildSignals(attributes);
    short flags = 0;
    // The flags already set are read back and extended; writing POSIX_SPAWN_SETSID alone would
    // drop them.
    posix_spawnattr_getflags(&attributes, &flags);
    posix_spawnattr_setflags(&attributes, short(flags | POSIX_SPAWN_SETSID));
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Reading standard input gives end of file at once, so the child cannot take the terminal's
    // keystrokes.
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    pid_t pid;
    int rc = posix_spawn(&pid, program.c_str(), &actions, &attributes, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    if (rc != 0) return false;
    // Someone has to wait for the child, or it stays a zombie after it exits; a detached thread
    // does so without holding up the caller.
    std::thread([pid] {
        int status;
        waitpid(pid, &status, 0);
    }).detach();
    return true;
}

DesktopWorkspace::DesktopWorkspace(RunLoop* loop) : loop_(loop ? *loop : RunLoop::main()) {}
DesktopWorkspace::~DesktopWorkspace() = default;

bool DesktopWorkspace::openURL(const std::string& url) {
    return startDetached({"xdg-open", url});
}

bool DesktopWorkspace::openApplication(const std::string& desktopId) {
    auto entry = DesktopEntries::shared().find(desktopId);
    if (!entry || entry->hidden) return false;
    auto arguments = entry->arguments();
    if (!arguments) {
        platformNotice("the desktop entry " + entry->path.string() + " has a command that cannot be read");
        return false;
    }
    // A command {"htop"} becomes {"x-terminal-emulator", "-e", "htop"}.
    if (entry->terminal) arguments->insert(arguments->begin(), {"x-terminal-emulator", "-e"});
    return startDetached(*arguments);
}

void DesktopWorkspace::askDefault(const std::string& mimeType, std::function<void(const std::string&)> answered) {
    std::string xdgMime = findProgram("xdg-mime");
    if (xdgMime.empty()) {
        platformNotice("xdg-mime is not installed: no default application for " + mimeType + " is known");
        // Posted, not called directly, so that a failure too is answered on a later turn of the
        // loop.
        loop_.post([answered] { answered(""); });
        return;
    }
    Process::Options options;
    options.pipeInput = false;
    std::string error;
    auto process = Process::start(loop_, xdgMime, {"query", "default", mimeType}, options, &error);
    if (!process) {
        platformNotice("xdg-mime could not be asked for " + mimeType + ": " + error);
        loop_.post([answered] { answered(""); });
        return;
    }
    auto answer = std::make_shared<std::string>();
    Process* asked = process.get();
    process->onOutput = [answer](std::string_view bytes) {
        if (answer->size() < 4096) answer->append(bytes);
    };
    process->onExit = [this, answer, asked, answered](int) {
        // The first line names the entry file: "org.gnome.Lollypop.desktop".
        std::string id = answer->substr(0, answer->find('\n'));
        // Dropping the 8 characters of ".desktop" leaves "org.gnome.Lollypop", the form
        // openApplication takes.
        if (id.ends_with(".desktop")) id.resize(id.size() - 8);
        answered(id);
        // The process is destroyed on a later turn because this handler belongs to it and is still
        // running.
        loop_.post([this, asked] {
            std::erase_if(asking_, [asked](const std::unique_ptr<Process>& p) { return p.get() == asked; });
        });
    };
    asking_.push_back(std::move(process));
}

void DesktopWorkspace::openDefaultApplication(const std::string& mimeType) {
    askDefault(mimeType, [this, mimeType](const std::string& id) {
        if (id.empty() || !openApplication(id))
            platformNotice("no default application for " + mimeType +
                           (id.empty() ? "" : " (" + id + " did not start)"));
    });
}

void DesktopWorkspace::findDefaultApplication(const std::string& mimeType,
                                              std::function<void(std::optional<std::string>)> found) {
    // An id with no entry, or with a hidden one, is reported as none, by the same test that
    // openApplication applies.
    askDefault(mimeType, [found = std::move(found)](const std::string& id) {
        auto entry = id.empty() ? std::nullopt : DesktopEntries::shared().find(id);
        found(entry && !entry->hidden ? std::optional<std::string>(id) : std::nullopt);
    });
}

}  // namespace pelko::platform
