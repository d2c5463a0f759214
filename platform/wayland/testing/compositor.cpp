/*
 * Starts a headless sway or mutter in a temporary folder for tests, waits until clients can
 * connect, and ends it with its children. start() fills one object step by step; when a step
 * fails, its destructor stops the process and removes the folder. sway reports through a "ready"
 * file written by its config, mutter through its log. For several outputs an outer sway shows the
 * screens of an inner one as windows, and outerSocket_ and swaySocket_ reach the two. A pid_ of 0
 * means there is no process to wait for or stop.
 */
#include "platform/wayland/testing/compositor.h"

#include <fcntl.h>
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>
#include <sstream>
#include <utility>
#include <vector>

#include "platform/process.h"

namespace pelko::testing {

namespace {

constexpr uid_t nobody = 65534;
// The limit for each single wait in start(), not for the whole of it.
constexpr double startSeconds = 20;

// A file that does not exist reads as empty, so the waits below can look at a log before it has
// been made.
std::string readAll(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Waits for the condition, looking again every 20 ms, for at most `seconds`.
bool waitUntil(const std::function<bool()>& done, double seconds) {
    // Counts the pauses only. A condition that itself takes long, such as one that runs swaymsg,
    // stretches the real time past `seconds`.
    for (double waited = 0; waited < seconds; waited += 0.02) {
        if (done()) return true;
        timespec pause{0, 20'000'000};
        nanosleep(&pause, nullptr);
    }
    // One more look after the last pause.
    return done();
}

// In a group of its own, so that it ends with what it started (Xwayland, the config's
// commands), and with the parent-death signal set, so that a killed test leaves nothing.
pid_t spawnGroup(const std::string& program, const std::vector<std::string>& args,
                 const std::vector<std::string>& environment, const std::string& log) {
    // The arrays point into the caller's strings, which outlive the call.
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (const auto& e : environment) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    // Close-on-exec keeps this descriptor itself out of the program, which gets the file as its
    // output and error streams.
    const int out = open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (out < 0) return 0;
    platform::ChildSetup setup;
    setup.descriptors = {{-1, 0}, {out, 1}, {out, 2}};
    setup.ownProcessGroup = true;
    const pid_t pid = platform::spawnChild(program, argv.data(), envp.data(), setup);
    close(out);
    // Turns any failure into 0, the value pid_ uses for no process.
    return pid > 0 ? pid : 0;
}

// The test's own user. When that is root, sway runs as another user, so the config's xhost line
// has to let this one in to Xwayland.
std::string userName() {
    if (const passwd* p = getpwuid(geteuid())) return p->pw_name;
    return "root";
}

// What swaymsg answers on that socket ("" when it fails).
std::string swaymsg(const std::string& socket, std::vector<std::string> args, const std::string& folder) {
    const std::string out = folder + "/swaymsg.out";
    // spawnGroup opens its log for appending, so an earlier answer would otherwise stay in front
    // of the new one.
    std::filesystem::remove(out);
    args.insert(args.begin(), {"-s", socket});
    const pid_t pid = spawnGroup(platform::findProgram("swaymsg"), args, {"PATH=/usr/bin:/bin"}, out);
    if (pid <= 0) return "";
    int status = 0;
    // A signal can interrupt the wait; trying again makes sure the child is reaped and its status
    // filled in.
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? readAll(out) : "";
}

}  // namespace

bool TestCompositor::available(Kind kind) {
    if (platform::findProgram("Xwayland").empty()) return false;
    if (kind == Kind::mutter) return !platform::findProgram("mutter").empty();
    // setpriv is needed only as root, where sway is started as another user.
    return !platform::findProgram("sway").empty() && !platform::findProgram("xhost").empty() &&
           (geteuid() != 0 || !platform::findProgram("setpriv").empty());
}

std::unique_ptr<TestCompositor> TestCompositor::start(Kind kind, Options options, std::string* error) {
    // The message, with the log when there is one, is built before the caller's object goes and
    // takes the folder with it.
    auto fail = [&](const std::string& why, TestCompositor* c = nullptr) -> std::unique_ptr<TestCompositor> {
        if (error) *error = why + (c ? "\n" + c->log() : "");
        return nullptr;
    };
    if (!available(kind)) return fail(kind == Kind::sway ? "sway, Xwayland or xhost is not installed"
                                                         : "mutter or Xwayland is not installed");
    auto c = std::unique_ptr<TestCompositor>(new TestCompositor);
    c->kind_ = kind;
    // mkdtemp writes the final name over the X's, so this must be a writable array. folder_ is set
    // only on success, so the destructor has nothing to remove otherwise.
    char folder[] = "/tmp/pelko-wayland-XXXXXX";
    if (!mkdtemp(folder)) return fail("no runtime folder");
    c->folder_ = folder;
    const std::string log = c->folder_ + "/compositor.log";
    const std::string path = "PATH=" + std::string(std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin");
    const std::string size = std::to_string(options.width) + "x" + std::to_string(options.height);

    if (kind == Kind::sway) {
        const bool root = geteuid() == 0;
        // As root: the X sockets' folder must be everyone's before Xwayland (as nobody) makes it.
        if (root) {
            // The umask can take bits away from mkdir's mode, and the folder may already exist, so
            // chmod sets the mode again.
            mkdir("/tmp/.X11-unix", 01777);
            chmod("/tmp/.X11-unix", 01777);
            // mkdtemp makes the folder for its owner alone, so the other user could not enter it
            // without this.
            if (chown(c->folder_.c_str(), nobody, nobody) != 0) return fail("the runtime folder cannot be handed over");
        }
        const bool nested = options.outputs > 1;
        if (nested) {
            // The outer sway shows each screen of the inner one as a floating window, side by side.
            std::ofstream outer(c->folder_ + "/outer-config");
            // The outer screen is wide enough for all windows in a row: two outputs of 800x600
            // need 1600x600. Its command records the outer socket and then becomes the inner sway,
            // which draws on the outer one.
            outer << "xwayland disable\n"
                  << "output HEADLESS-1 resolution " << options.width * options.outputs << "x" << options.height
                  << " position 0 0\n"
                  << "default_border none\nfloating_maximum_size -1 x -1\n"
                  << "exec sh -c 'echo \"$SWAYSOCK\" > \"$XDG_RUNTIME_DIR/outer\"; "
                  << "WAYLAND_DISPLAY=\"$XDG_RUNTIME_DIR/$WAYLAND_DISPLAY\" WLR_BACKENDS=wayland WLR_WL_OUTPUTS="
                  << options.outputs << " exec sway -c \"$XDG_RUNTIME_DIR/config\"'\n";
            outer.close();
            // Makes the file readable for the user sway runs as, whatever the umask.
            chmod((c->folder_ + "/outer-config").c_str(), 0644);
        }
        std::ofstream config(c->folder_ + "/config");
        config << (options.xwayland ? "xwayland enable\n" : "xwayland disable\n");
        // Nested screens get their size from the outer sway's windows instead, further down.
        if (!nested) config << "output HEADLESS-1 resolution " << size << " position 0 0 scale " << options.scale << "\n";
        // The startup command runs xhost first and writes "ready" last, so access is settled once
        // the file is there. It writes under another name and renames, so that a waiting reader
        // does not see half a line.
        config
               << "default_border none\nfocus_follows_mouse no\n"
               // sway's own default only marks an activated window urgent.
               << "focus_on_window_activation focus\n"
               << "exec sh -c '" << (options.xwayland ? "xhost +si:localuser:" + userName() + " >/dev/null; " : "")
               << "echo \"$WAYLAND_DISPLAY ${DISPLAY:--} $SWAYSOCK\" > \"$XDG_RUNTIME_DIR/ready.tmp\" && "
               << "mv \"$XDG_RUNTIME_DIR/ready.tmp\" \"$XDG_RUNTIME_DIR/ready\"'\n";
        // Closing flushes the text, which must be in the file before sway reads it.
        config.close();
        chmod((c->folder_ + "/config").c_str(), 0644);
        std::vector<std::string> env{path,
                                     "HOME=" + c->folder_,
                                     "XDG_RUNTIME_DIR=" + c->folder_,
                                     "WLR_BACKENDS=headless",
                                     "WLR_RENDERER=pixman",
                                     "WLR_LIBINPUT_NO_DEVICES=1"};
        std::vector<std::string> args{"-c", c->folder_ + (nested ? "/outer-config" : "/config")};
        std::string program = platform::findProgram("sway");
        if (root) {
            // Changing the user clears the parent-death signal: setpriv sets it again.
            args.insert(args.begin(), {"--reuid=" + std::to_string(nobody), "--regid=" + std::to_string(nobody),
                                       "--clear-groups", "--pdeathsig=TERM", "--", program});
            // setpriv becomes the program to run; sway's path now stands after "--" with its own
            // arguments behind it.
            program = platform::findProgram("setpriv");
        }
        c->pid_ = spawnGroup(program, args, env, log);
        if (c->pid_ <= 0) return fail("sway could not be started");
        const std::string ready = c->folder_ + "/ready";
        // The wait also ends when sway dies, so a crash is reported at once and not after the full
        // limit. The second isRunning() tells the two endings apart.
        if (!waitUntil([&] { return std::filesystem::exists(ready) || !c->isRunning(); }, startSeconds) ||
            !c->isRunning())
            return fail("sway did not start", c.get());
        // The line holds three words, such as "wayland-1 :0 /path/to/socket". The "-" written for
        // a missing X display keeps the socket in third place.
        std::istringstream line(readAll(ready));
        std::string socket, display;
        line >> socket >> display >> c->swaySocket_;
        // A full path works for clients whose own XDG_RUNTIME_DIR is another folder.
        c->wayland_ = c->folder_ + "/" + socket;
        if (display != "-") c->x_ = display;
        if (options.xwayland && c->x_.empty()) return fail("sway started no Xwayland", c.get());
        if (nested) {
            // Present by now: the outer sway's command writes it before it starts the inner one,
            // which makes "ready".
            c->outerSocket_ = readAll(c->folder_ + "/outer");
            while (!c->outerSocket_.empty() && c->outerSocket_.back() == '\n') c->outerSocket_.pop_back();
            // Matches an output's rect of exactly the wanted size; the word boundary keeps a
            // height of 600 from matching 6001.
            const std::regex sized("\"rect\":\\s*\\{\\s*\"x\":\\s*-?[0-9]+,\\s*\"y\":\\s*-?[0-9]+,\\s*\"width\":\\s*" +
                                   std::to_string(options.width) + ",\\s*\"height\":\\s*" +
                                   std::to_string(options.height) + "\\b");
            // The outer sway sizes and places the screens' windows once they are there (a rule
            // at their mapping misses some).
            auto allSized = [&] {
                // The commands are sent again at each look, because a window may not have been
                // there the time before. With a width of 800, the second screen goes to x = 800.
                for (int i = 1; i <= options.outputs; ++i)
                    swaymsg(c->outerSocket_,
                            {"[title=\"wlroots - WL-" + std::to_string(i) + "\"] floating enable, resize set " +
                             std::to_string(options.width) + " " + std::to_string(options.height) +
                             ", move position " + std::to_string((i - 1) * options.width) + " 0"},
                            c->folder_);
                const std::string text = swaymsg(c->swaySocket_, {"-r", "-t", "get_outputs"}, c->folder_);
                const auto n = std::distance(std::sregex_iterator(text.begin(), text.end(), sized), std::sregex_iterator());
                return n >= options.outputs;
            };
            if (!waitUntil([&] { return allSized() || !c->isRunning(); }, startSeconds) || !c->isRunning())
                return fail("the nested sway's screens did not take their size", c.get());
        }
        // From here on the object owns the process and the folder.
        return c;
    }

    // mutter: as this user, its settings in memory, on the given session bus.
    std::vector<std::string> env{path,
                                 "HOME=" + c->folder_,
                                 "XDG_RUNTIME_DIR=" + c->folder_,
                                 "XDG_CONFIG_HOME=" + c->folder_ + "/config",
                                 "XDG_DATA_HOME=" + c->folder_ + "/data",
                                 "XDG_CACHE_HOME=" + c->folder_ + "/cache",
                                 "GSETTINGS_BACKEND=memory",
                                 "DBUS_SESSION_BUS_ADDRESS=" + options.sessionBus};
    std::vector<std::string> args{"--headless", "--virtual-monitor", size, "--wayland"};
    if (!options.xwayland) args.push_back("--no-x11");
    c->pid_ = spawnGroup(platform::findProgram("mutter"), args, env, log);
    if (c->pid_ <= 0) return fail("mutter could not be started");
    // Both names are read from mutter's log, which spawnGroup fills with its output and errors.
    const std::regex xDisplay("Using public X11 display (:[0-9]+)"), wayland("Using Wayland display name '([^']+)'");
    // Holds iterators into the text of one look, so found copies the names out before that text
    // goes.
    std::smatch m;
    auto found = [&] {
        const std::string text = readAll(log);
        // Each look starts again from the whole log, so lines that come later or in another order
        // are still found.
        if (!std::regex_search(text, m, wayland)) return false;
        c->wayland_ = c->folder_ + "/" + m[1].str();
        if (!options.xwayland) return true;
        if (!std::regex_search(text, m, xDisplay)) return false;
        c->x_ = m[1].str();
        // The end of the file's name is not known beforehand, so the folder is searched by prefix.
        // The X socket checked below is X0 for display ":0".
        for (const auto& entry : std::filesystem::directory_iterator(c->folder_))
            if (entry.path().filename().string().rfind(".mutter-Xwaylandauth.", 0) == 0)
                c->xauthority_ = entry.path();
        // The X server is up once its socket is there.
        return !c->xauthority_.empty() && std::filesystem::exists("/tmp/.X11-unix/X" + c->x_.substr(1));
    };
    if (!waitUntil([&] { return found() || !c->isRunning(); }, startSeconds) || !c->isRunning())
        return fail("mutter did not start", c.get());
    // The name in the log does not prove that the socket is there yet, so its file is awaited as
    // well.
    if (!waitUntil([&] { return std::filesystem::exists(c->wayland_); }, startSeconds))
        return fail("mutter made no Wayland socket", c.get());
    return c;
}

// Works only for the nested form, where closing the outer window takes the inner screen away.
// `output` is the inner sway's name for it, such as "WL-2".
bool TestCompositor::unplug(const std::string& output) {
    if (outerSocket_.empty()) return false;
    if (swaymsg(outerSocket_, {"[title=\"wlroots - " + output + "\"] kill"}, folder_).empty()) return false;
    return waitUntil(
        [&] {
            const std::string text = swaymsg(swaySocket_, {"-r", "-t", "get_outputs"}, folder_);
            // An empty answer means that swaymsg failed, not that the screen is gone. The quotes
            // keep "WL-1" from matching "WL-10".
            return !text.empty() && text.find("\"" + output + "\"") == std::string::npos;
        },
        5);
}

TestCompositor::~TestCompositor() {
    // Stops the processes first, since they would otherwise go on writing into the folder while it
    // is removed.
    stop();
    if (!folder_.empty()) {
        // With an error code, remove_all reports a failure without throwing out of the destructor.
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }
}

std::map<std::string, std::string> TestCompositor::environment() const {
    // DISPLAY is set even when empty, so that laid over an inherited environment it hides the X
    // display found there.
    std::map<std::string, std::string> env{{"WAYLAND_DISPLAY", wayland_}, {"DISPLAY", x_}};
    if (!xauthority_.empty()) env["XAUTHORITY"] = xauthority_;
    return env;
}

std::string TestCompositor::log() const {
    return readAll(folder_ + "/compositor.log");
}

bool TestCompositor::isRunning() {
    if (pid_ <= 0) return false;
    int status = 0;
    // This call also reaps an ended process. Its number may then be used again by the system, so
    // pid_ is cleared to keep stop() from signalling a stranger.
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = 0;
        return false;
    }
    return true;
}

void TestCompositor::stop() {
    // Also makes a second stop() harmless, since the first one clears pid_.
    if (pid_ <= 0) return;
    // Xwayland and the config's commands are the compositor's children, in its group.
    platform::endChild(std::exchange(pid_, 0), true, 5);
}

}  // namespace pelko::testing
