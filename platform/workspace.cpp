#include "platform/workspace.h"

#include <spawn.h>
#include <sys/wait.h>

#include <thread>

#include "platform/system_log.h"
#include "platform/process.h"

extern char** environ;

namespace pelko::platform {

namespace {
Workspace* installed = nullptr;
}

Workspace& Workspace::shared() {
    if (installed) return *installed;
    static DesktopWorkspace desktop;
    return desktop;
}

void Workspace::setShared(Workspace* workspace) {
    installed = workspace;
}

namespace {
// Starts the program found on the path with its arguments, leaving it to run; false when it
// could not be started.
bool launch(std::vector<const char*> argv) {
    argv.push_back(nullptr);
    pid_t pid;
    posix_spawnattr_t attributes;
    initChildSignals(attributes);
    int rc = posix_spawnp(&pid, argv[0], nullptr, &attributes, const_cast<char**>(argv.data()), environ);
    posix_spawnattr_destroy(&attributes);
    if (rc != 0) return false;
    std::thread([pid] {
        int st;
        waitpid(pid, &st, 0);
    }).detach();
    return true;
}

}  // namespace

bool DesktopWorkspace::openURL(const std::string& url) {
    return launch({"xdg-open", url.c_str()});
}

bool Workspace::openSoundSettings() {
    // GNOME's settings, else the PulseAudio mixer.
    if (launch({"gnome-control-center", "sound"}) || launch({"pavucontrol"})) return true;
    platformNotice("no sound settings to open (neither gnome-control-center nor pavucontrol is installed)");
    return false;
}

bool Workspace::revealFiles(const std::vector<std::filesystem::path>& files) {
    // FIXME: select the files through the file manager's D-Bus interface; the folder is the fallback.
    if (files.empty()) return false;
    return openURL(files.front().parent_path().string());
}

}  // namespace pelko::platform
