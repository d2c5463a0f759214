// What the running program costs while little happens: the real program on a private X server
// (with a compositor), a private session bus and a private sound server, driven through XTest,
// its CPU a second (all its threads and child processes, from the kernel's run-time counts)
// and its resident memory, in four states: closed and idle; open with the pointer resting on
// it; the stopwatch running in the wings; music playing with the audio indicator. Then a run
// of open-close cycles, for memory that grows, and the memory once the notch has been closed a
// minute (when the program lets its drawing's caches go).
//
// Run by hand (not by ctest): build/bench/live_cost_bench. PELKO_LIVE_SECONDS sets how long
// each state is measured (10 s), PELKO_LIVE_CYCLES how many open-close cycles run (60),
// PELKO_LIVE_PROGRAM another build of the program to measure, PELKO_LIVE_SHOTS a folder for
// screenshots of each state. The machine's other load shows in the CPU figures: run it more
// than once. Resident memory counts the shared libraries' pages too; the program's own
// (anonymous) memory is given beside it.
#include <cairo.h>
#include <dirent.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "addons/add_on.h"
#include "media_stream/testing/fake_player.h"
#include "platform/defaults.h"
#include "platform/process.h"
#include "platform/run_loop.h"
#include "platform/testing/private_bus.h"
#include "platform/testing/private_pulse_server.h"
#include "platform/x11/testing/x11_driver.h"
#include "platform/x11/virtual_display.h"
#include "platform/x11/x11_connection.h"

namespace pelko {
namespace {

constexpr int screenWidth = 1512, screenHeight = 982;

double envNumber(const char* name, double fallback) {
    const char* v = std::getenv(name);
    return v && *v ? std::atof(v) : fallback;
}

// Nanoseconds on a CPU of every thread of the process (the kernel's schedstat counts them
// exactly, where the stat file's ticks are 10 ms coarse).
uint64_t threadNanoseconds(pid_t pid) {
    uint64_t total = 0;
    std::string folder = "/proc/" + std::to_string(pid) + "/task";
    DIR* dir = opendir(folder.c_str());
    if (!dir) return 0;
    while (dirent* entry = readdir(dir)) {
        if (entry->d_name[0] == '.') continue;
        std::ifstream in(folder + "/" + entry->d_name + "/schedstat");
        uint64_t ns = 0;
        if (in >> ns) total += ns;
    }
    closedir(dir);
    return total;
}

std::vector<pid_t> childrenOf(pid_t parent) {
    std::vector<pid_t> out;
    DIR* dir = opendir("/proc");
    if (!dir) return out;
    while (dirent* entry = readdir(dir)) {
        pid_t pid = std::atoi(entry->d_name);
        if (pid <= 0) continue;
        std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
        std::string line;
        if (!std::getline(in, line)) continue;
        auto close = line.rfind(')');
        if (close == std::string::npos) continue;
        std::istringstream rest(line.substr(close + 2));
        char state;
        pid_t ppid = 0;
        rest >> state >> ppid;
        if (ppid == parent) out.push_back(pid);
    }
    closedir(dir);
    return out;
}

// The program and what it started (the now-playing helper).
uint64_t treeNanoseconds(pid_t pid) {
    uint64_t total = threadNanoseconds(pid);
    for (pid_t child : childrenOf(pid)) total += treeNanoseconds(child);
    return total;
}

// A line of the process's status file in MB ("VmRSS:", "RssAnon:").
double statusMB(pid_t pid, const std::string& field) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind(field, 0) == 0) return std::atof(line.c_str() + field.size()) / 1024;
    return 0;
}
double residentMB(pid_t pid) {
    return statusMB(pid, "VmRSS:");
}

struct Figures {
    double cpuPercent = 0, residentMB = 0, anonymousMB = 0;
};

class Live {
public:
    Live() {
        std::string error;
        display_ = platform::VirtualDisplay::start({screenWidth, screenHeight, true}, &error);
        if (!display_) {
            std::cerr << error << "\n";
            return;
        }
        bus_ = std::make_unique<testing::PrivateBus>(loop_);
        sound_ = std::make_unique<testing::PrivatePulseServer>(
            loop_, std::vector<std::string>{"module-null-sink sink_name=speakers"});
        x_ = platform::X11Connection::open(loop_, display_->name().c_str());
        if (x_) driver_ = std::make_unique<platform::X11Driver>(*x_);
        if (driver_) driver_->waitForCompositor(5);
        // No camera housing on X: the wings show activities only when the user asks for them.
        platform::Defaults defaults(platform::Defaults::standardSuiteName(), std::nullopt, &loop_);
        defaults.set("activitiesWithoutNotch", true);
        // A user who has used it before (the welcome guide does not open), with the add-ons a
        // first start turns on: the tab row the stopwatch is found in below.
        defaults.set("hasSeenWelcomeGuide", true);
        std::vector<std::string> addOns;
        for (AddOn a : AddOn::starters()) addOns.emplace_back(a.rawName());
        defaults.set("addOns", platform::PropertyValue::stringArray(addOns));
        defaults.flush();
    }

    bool ready() const { return driver_ && !bus_->address().empty() && sound_->isRunning(); }
    platform::X11Driver& driver() { return *driver_; }
    platform::RunLoop& loop() { return loop_; }
    std::map<std::string, std::string> session() const { return {{"DBUS_SESSION_BUS_ADDRESS", bus_->address()}}; }
    testing::PrivatePulseServer& sound() { return *sound_; }

    bool startProgram() {
        platform::Process::Options options;
        options.pipeInput = false;
        options.pipeOutput = false;
        options.extraEnvironment = session();
        options.extraEnvironment["DISPLAY"] = display_->name();
        std::string error;
        const char* program = std::getenv("PELKO_LIVE_PROGRAM");  // another build of it, to compare
        program_ = platform::Process::start(loop_, program && *program ? program : PELKO_PROGRAM, {}, options, &error);
        if (!program_) std::cerr << error << "\n";
        wait(3);  // start-up's one-off work
        return program_ && program_->isRunning();
    }
    void stopProgram() {
        if (!program_) return;
        program_->terminate();
        loop_.runWhileWaiting([&] { return !program_->isRunning(); }, 10);
        program_.reset();
    }
    pid_t pid() const { return program_->pid(); }
    // Removes a saved value while the program is not running.
    void forget(const std::string& key) {
        platform::Defaults defaults(platform::Defaults::standardSuiteName(), std::nullopt, &loop_);
        defaults.remove(key);
        defaults.flush();
    }

    void wait(double seconds) {
        loop_.runWhileWaiting([] { return false; }, seconds);
    }
    // Global points, y up.
    void pointer(double x, double yFromTop) {
        driver_->moveTo({x, screenHeight - yFromTop});
        wait(0.05);
    }
    void click(double x, double yFromTop) {
        pointer(x, yFromTop);
        wait(0.2);
        driver_->click();
        wait(0.3);
    }
    void openNotch() {
        pointer(screenWidth / 2.0, 12);
        wait(1.5);  // the hover delay and the body's spring
    }
    void leave() {
        pointer(screenWidth / 2.0, screenHeight / 2.0);
        wait(1.5);
    }

    void shot(const std::string& name) {
        if (const char* dir = std::getenv("PELKO_LIVE_SHOTS"))
            driver_->writeScreenshot(std::string(dir) + "/" + name + ".png");
    }
    void startStopwatch() {
        openNotch();
        shot("open");
        click(609, 49);  // the clock's tab, second in the row
        shot("clock");
        wait(1);
        click(923, 84);  // its Stopwatch segment
        wait(1);
        shot("stopwatch");
        click(926, 163);  // Start
        shot("started");
    }

    Figures measure(double seconds) {
        const uint64_t before = treeNanoseconds(pid());
        const double start = loop_.uptime();
        wait(seconds);
        const double elapsed = loop_.uptime() - start;
        const uint64_t after = treeNanoseconds(pid());
        return {double(after - before) / 1e9 / elapsed * 100, residentMB(pid()), statusMB(pid(), "RssAnon:")};
    }

    // Where the screen shows the colour within the top rows (y down): the first pixel.
    std::optional<std::pair<int, int>> find(uint32_t colour, int rows) {
        cairo_surface_t* shot = driver_->screenshot();
        cairo_surface_flush(shot);
        std::optional<std::pair<int, int>> out;
        for (int y = 0; y < rows && !out; ++y) {
            auto* row = reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(shot) +
                                                    y * cairo_image_surface_get_stride(shot));
            for (int x = 0; x < screenWidth; ++x)
                if ((row[x] & 0xffffff) == colour) {
                    out = {x, y};
                    break;
                }
        }
        cairo_surface_destroy(shot);
        return out;
    }

private:
    platform::SystemRunLoop loop_;
    std::unique_ptr<platform::VirtualDisplay> display_;
    std::unique_ptr<testing::PrivateBus> bus_;
    std::unique_ptr<testing::PrivatePulseServer> sound_;
    std::unique_ptr<platform::X11Connection> x_;
    std::unique_ptr<platform::X11Driver> driver_;
    std::unique_ptr<platform::Process> program_;
};

void print(const char* state, const Figures& f) {
    std::printf("%-44s %6.2f %% of a core   %6.1f MB resident (%.1f MB of it the program's own)\n", state, f.cpuPercent,
                f.residentMB, f.anonymousMB);
    std::fflush(stdout);
}

TEST(LiveCost, FourStatesAndOpenCloseCycles) {
    if (!platform::VirtualDisplay::available()) GTEST_SKIP() << "Xvfb is not installed";
    Live live;
    ASSERT_TRUE(live.ready()) << "the private X server, bus or sound server did not start";
    const double seconds = envNumber("PELKO_LIVE_SECONDS", 10);
    const int cycles = int(envNumber("PELKO_LIVE_CYCLES", 60));

    ASSERT_TRUE(live.startProgram());
    live.leave();
    print("closed and idle", live.measure(seconds));
    live.openNotch();
    print("open and idle, the pointer resting on it", live.measure(seconds));

    // The stopwatch: the clock page's stopwatch tab, started, then the pointer away.
    live.startStopwatch();
    live.leave();
    live.shot("wings");
    print("the stopwatch running in the wings", live.measure(seconds));
    live.stopProgram();
    // The running stopwatch is saved with the clock, and would win the wings over the music.
    live.forget("clock.stopwatch");

    // Music: a player playing and a sine in the sink, so the audio indicator moves.
    testing::FakePlayer player(live.loop(), live.session(), {"tunes", "Golden Hour"});
    ASSERT_TRUE(player.said("ready"));
    player.tell("play");
    live.sound().pactl({"load-module", "module-sine", "sink=speakers", "frequency=1000"});
    ASSERT_TRUE(live.startProgram());
    live.leave();
    live.shot("music");
    print("music playing with the audio indicator", live.measure(seconds));

    // Opening and closing, with the music on: the resident memory every tenth cycle.
    std::printf("open-close cycles, MB resident (the program's own):");
    for (int i = 1; i <= cycles; ++i) {
        live.openNotch();
        live.leave();
        if (i % 10 == 0) std::printf(" %d: %.1f (%.1f)", i, residentMB(live.pid()), statusMB(live.pid(), "RssAnon:"));
        std::fflush(stdout);
    }
    std::printf("\n");
    // Closed for longer than the program waits before it lets its drawing's caches go.
    live.wait(65);
    std::printf("closed a minute after the cycles: %.1f MB resident (%.1f)\n", residentMB(live.pid()),
                statusMB(live.pid(), "RssAnon:"));
    live.stopProgram();
}

}  // namespace
}  // namespace pelko
