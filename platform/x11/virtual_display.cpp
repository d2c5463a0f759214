/*
 * Starts Xvfb, learns which display number it chose, and optionally starts xcompmgr on that
 * display. start blocks on a pipe whose write end the server holds, and the number read from it
 * becomes the display's name. On each failure after the object is made, its destructor runs stop,
 * which ends whatever had been started.
 */
#include "platform/x11/virtual_display.h"

#include <fcntl.h>
#include <signal.h>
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

// In a process group of its own (the server runs xkbcomp), ended with its parent.
pid_t spawn(const std::string& program, std::vector<std::string> args, char** env,
            std::vector<ChildSetup::Descriptor> descriptors = {}) {
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    ChildSetup setup;
    setup.descriptors = std::move(descriptors);
    setup.ownProcessGroup = true;
    pid_t pid = spawnChild(program, argv.data(), env, setup);
    // A failed spawn becomes 0, the value that stands for no process in server_ and compositor_.
    return pid > 0 ? pid : 0;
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
    // The server writes its display number to descriptor 3 once it takes connections.
    std::string screen = std::to_string(options.width) + "x" + std::to_string(options.height) + "x24";
    auto display = std::unique_ptr<VirtualDisplay>(new VirtualDisplay);
    // Without -noreset the server starts afresh whenever its last client leaves.
    display->server_ = spawn(xvfb, {"-displayfd", "3", "-noreset", "-nolisten", "tcp", "-screen", "0", screen}, environ,
                             {{fds[1], 3}});
    // With our copy of the write end closed, the read below meets end of file if the server exits
    // without a number; otherwise it would block forever.
    close(fds[1]);
    std::string number;
    char ch;
    ssize_t n;
    // An interrupted read is tried again; end of file or another error ends the loop, and an empty
    // number then counts as a failed start.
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
        // The parent's own DISPLAY is left out, so the one appended below is the sole entry and
        // the compositor cannot pick the wrong display.
        for (char** e = environ; *e; ++e)
            if (std::string_view(*e).substr(0, 8) != "DISPLAY=") envText.emplace_back(*e);
        envText.push_back("DISPLAY=" + display->name_);
        std::vector<char*> env;
        // The pointers are taken once envText is complete, since growing the vector can move its
        // strings.
        for (auto& s : envText) env.push_back(s.data());
        env.push_back(nullptr);
        display->compositor_ = spawn(xcompmgr, {}, env.data());
        if (display->compositor_ <= 0) return fail("xcompmgr did not start");
    }
    return display;
}

VirtualDisplay::~VirtualDisplay() {
    stop();
}

void VirtualDisplay::stop() {
    // The compositor is a client of the server, so it goes first. Clearing both ids keeps the
    // destructor's later call from naming processes that are already gone.
    endChild(compositor_, true);
    endChild(server_, true);
    compositor_ = server_ = 0;
}

}  // namespace pelko::platform
