#include "platform/workspace.h"

#include <spawn.h>
#include <sys/wait.h>

#include <thread>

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

void Workspace::setShared(Workspace* workspace) { installed = workspace; }

bool DesktopWorkspace::openURL(const std::string& url) {
    const char* argv[] = {"xdg-open", url.c_str(), nullptr};
    pid_t pid;
    if (posix_spawnp(&pid, "xdg-open", nullptr, nullptr, const_cast<char**>(argv), environ) != 0) return false;
    std::thread([pid] {
        int st;
        waitpid(pid, &st, 0);
    }).detach();
    return true;
}

bool Workspace::revealFiles(const std::vector<std::filesystem::path>& files) {
    // FIXME: select the files through the file manager's D-Bus interface; the folder is the fallback.
    if (files.empty()) return false;
    return openURL(files.front().parent_path().string());
}

}  // namespace pelko::platform
