#include "platform/x11/virtual_display.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <vector>

#include "platform/process.h"

extern char** environ;

namespace pelko::platform {

namespace {

pid_t spawn(const std::string& program, std::vector<std::string> args, char** env,
            posix_spawn_file_actions_t* actions = nullptr) {
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawn(&pid, program.c_str(), actions, nullptr, argv.data(), env) != 0) return 0;
    return pid;
}

void end(pid_t pid) {
    if (pid <= 0) return;
    kill(pid, SIGTERM);
    int status;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
}

}  // namespace

bool VirtualDisplay::available() { return !findProgram("Xvfb").empty(); }

std::unique_ptr<VirtualDisplay> VirtualDisplay::start(Options options, std::string* error) {
    auto fail = [&](std::string why) -> std::unique_ptr<VirtualDisplay> {
        if (error) *error = std::move(why);
        return nullptr;
    };
    std::string xvfb = findProgram("Xvfb");
    if (xvfb.empty()) return fail("Xvfb is not installed");
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return fail("no pipe");
    // The server writes its display number to this descriptor once it takes connections.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 3);
    std::string screen = std::to_string(options.width) + "x" + std::to_string(options.height) + "x24";
    auto display = std::unique_ptr<VirtualDisplay>(new VirtualDisplay);
    // Without -noreset the server starts afresh whenever its last client leaves.
    display->server_ = spawn(xvfb, {"-displayfd", "3", "-noreset", "-nolisten", "tcp", "-screen", "0", screen},
                             environ, &actions);
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    std::string number;
    char ch;
    ssize_t n;
    while ((n = read(fds[0], &ch, 1)) == 1 || (n < 0 && errno == EINTR))
        if (n == 1) {
            if (ch == '\n') break;
            number += ch;
        }
    close(fds[0]);
    if (display->server_ <= 0 || number.empty()) return fail("Xvfb did not start");
    display->name_ = ":" + number;

    if (options.compositor) {
        std::string xcompmgr = findProgram("xcompmgr");
        if (xcompmgr.empty()) return fail("xcompmgr is not installed");
        std::vector<std::string> envText;
        for (char** e = environ; *e; ++e)
            if (std::string_view(*e).substr(0, 8) != "DISPLAY=") envText.emplace_back(*e);
        envText.push_back("DISPLAY=" + display->name_);
        std::vector<char*> env;
        for (auto& s : envText) env.push_back(s.data());
        env.push_back(nullptr);
        display->compositor_ = spawn(xcompmgr, {}, env.data());
        if (display->compositor_ <= 0) return fail("xcompmgr did not start");
    }
    return display;
}

VirtualDisplay::~VirtualDisplay() {
    end(compositor_);
    end(server_);
}

}  // namespace pelko::platform
