// What the running program costs while little happens: the real program on a private X server
// (with a compositor), a private session bus and a private sound server, driven through XTest,
// its CPU a second (all its threads and child processes, from the kernel's run-time counts)
// and its resident memory, in four states: closed and idle; open with the pointer resting on
// it; the stopwatch running in the wings; music playing with the audio indicator. Then a run
// of open-close cycles, for memory that grows, and the memory once the notch has been closed a
// minute (when the program lets its drawing's caches go). Then closed and open again on a
// screen of twice the pixels with the program at scale 2 (PELKO_SCALE=2): the same points, four
// times the pixels to draw. Then a new user's first start, closed and idle once the welcome
// guide is finished, and a minute on.
//
// On sway (headless, with a virtual pointer) the program runs in its Wayland form: closed and
// idle, and open with the pointer resting on it, as under Xvfb; and a panel of this process
// shows how its frames keep to the compositor's (each sent within one frame callback of being
// asked for).
//
// Run by hand (not by ctest): build/bench/live_cost_bench. PELKO_LIVE_SECONDS sets how long
// each state is measured (10 s), PELKO_LIVE_CYCLES how many open-close cycles run (60),
// PELKO_LIVE_PROGRAM another build of the program to measure, PELKO_LIVE_SHOTS a folder for
// screenshots of each state, PELKO_LIVE_MAPS a folder for the program's mappings (smaps) in the
// closed states, PELKO_LIVE_SOUND=shared the sound server's blocks through shared memory (over
// its socket otherwise). PELKO_LIVE_EDS=1 runs the desktop's calendar service
// (EDS's own registry and calendar factory) on the session bus, with a day of meetings in two
// calendars, so that the calendar's module and views are part of the figures; PELKO_LIVE_PAGES=Calendar,Reminders
// makes each open of the cycles show the next of these pages in turn (its tab pressed). PELKO_LIVE_ONLY=music measures
// the music state alone, PELKO_LIVE_RUNS times in a row (3), each with what each thread spent, then as many times with
// a changing tune in place of the steady tone, so that the bars keep moving. The machine's other load shows in the CPU
// figures: run it more than once. Resident memory counts the shared libraries' pages too; the program's own (anonymous)
// memory is given beside it.
#include <cairo.h>
#include <dirent.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <iostream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "addons/add_on.h"
#include "app/desktop.h"
#include "app/notch_controller.h"
#include "app/notch_root_view.h"
#include "app/notch_view_model_test_support.h"
#include "media/lock_watch.h"
#include "media/screen_power.h"
#include "media_stream/testing/fake_player.h"
#include "platform/defaults.h"
#include "platform/process.h"
#include "platform/run_loop.h"
#include "platform/session_lock.h"
#include "platform/testing/private_bus.h"
#include "platform/testing/private_eds.h"
#include "platform/testing/private_pulse_server.h"
#include "platform/testing/test_env.h"
#include "platform/time_zone.h"
#include "platform/x11/testing/x11_driver.h"
#include "platform/x11/virtual_display.h"
#include "platform/wayland/testing/compositor.h"
#include "platform/wayland/testing/wayland_driver.h"
#include "platform/wayland/wayland_connection.h"
#include "platform/wayland/wayland_panel_window.h"
#include "platform/x11/x11_connection.h"

namespace pelko {
namespace {

constexpr int screenWidth = 1512, screenHeight = 982;

double envNumber(const char* name, double fallback) {
    const char* v = std::getenv(name);
    return v && *v ? std::atof(v) : fallback;
}

// PulseAudio hands its clients their blocks through shared memory (PELKO_LIVE_SOUND=shared);
// PipeWire's PulseAudio server sends them over the socket, as the private server does by default.
bool sharedMemory() {
    const char* v = std::getenv("PELKO_LIVE_SOUND");
    return v && std::string(v) == "shared";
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

// Nanoseconds on a CPU of each thread of the process and its children, by thread name.
std::map<std::string, uint64_t> namedThreadNanoseconds(pid_t pid) {
    std::map<std::string, uint64_t> out;
    std::string folder = "/proc/" + std::to_string(pid) + "/task";
    if (DIR* dir = opendir(folder.c_str())) {
        while (dirent* entry = readdir(dir)) {
            if (entry->d_name[0] == '.') continue;
            const std::string task = folder + "/" + entry->d_name;
            std::ifstream in(task + "/schedstat"), comm(task + "/comm");
            uint64_t ns = 0;
            std::string name;
            if (in >> ns && std::getline(comm, name)) out[name] += ns;
        }
        closedir(dir);
    }
    for (pid_t child : childrenOf(pid))
        for (const auto& [name, ns] : namedThreadNanoseconds(child)) out[name] += ns;
    return out;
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

// No camera housing on X or Wayland: the wings show activities only when the user asks for them.
// A user who has used it before (the welcome guide does not open), with the add-ons a first
// start turns on: the tab row the stopwatch is found in below.
void returningUser(platform::RunLoop& loop) {
    platform::Defaults defaults(platform::Defaults::standardSuiteName(), std::nullopt, &loop);
    defaults.set("activitiesWithoutNotch", true);
    defaults.set("hasSeenWelcomeGuide", true);
    std::vector<std::string> addOns;
    for (AddOn a : AddOn::starters()) addOns.emplace_back(a.rawName());
    defaults.set("addOns", platform::PropertyValue::stringArray(addOns));
    defaults.flush();
}

// Where the open notch lays out the elements with these labels, each pressed in turn as a user
// does (the clock's tab, its Stopwatch segment, the Start button), in screen points (y down):
// laid out by the notch's own code, in this process, on the same screen and with the settings
// the program is given, and let go before the program starts.
class NotchPlaces : public testing::NotchTestEnvironment {
public:
    void TestBody() override {}
    std::map<std::string, Point> find(const std::string& display, const std::vector<std::string>& labels) {
        std::map<std::string, Point> out;
        auto desktop = Desktop::open(loop, display.c_str());
        if (!desktop) return out;
        ScreenPower power;
        platform::MemorySessionLock session;
        ScreenPower::setShared(&power);
        platform::SessionLockService::setShared(&session);
        LockWatch watch(loop, session, LockWatch::Copy::test);
        LockWatch::setShared(&watch);
        NotchHostingView::setRootView(
            [](NotchViewModel& vm) { return NotchRootView::body(vm, platform::RunLoop::main().now()); });
        Settings::shared().activitiesWithoutNotch = true;
        const auto starters = AddOn::starters();
        Settings::shared().addOns = std::set<AddOn>(starters.begin(), starters.end());
        {
            NotchController notch;
            auto settle = [&] {
                for (int frame = 0; frame < 90; ++frame) {
                    loop.advance(1.0 / 60);
                    desktop->connection().sync();
                }
                loop.runUntilIdle();
            };
            // The pointer rests on it, as the notch stays open only so.
            platform::X11Driver driver(desktop->connection());
            driver.moveTo({screenWidth / 2.0, screenHeight - 12.0});
            notch.open();
            settle();
            for (const auto& label : labels) {
                const Rect panel = notch.panel().frame();
                for (const auto& e : notch.hostingView().host().accessibilityElements())
                    if (e.label == label) {
                        out[label] = {panel.minX() + e.frame.midX(), screenHeight - (panel.maxY() - e.frame.midY())};
                        if (e.action) e.action();
                        break;
                    }
                settle();
            }
        }
        NotchHostingView::setRootView(nullptr);
        LockWatch::setShared(nullptr);
        platform::SessionLockService::setShared(nullptr);
        ScreenPower::setShared(nullptr);
        return out;
    }
};

struct Figures {
    double cpuPercent = 0, residentMB = 0, anonymousMB = 0;
    std::map<std::string, double> threadPercent;  // by thread name
};

class Live {
public:
    // The screen's points at the program's scale (the screen is as many times larger in pixels).
    explicit Live(double scale = 1) : scale_(scale) {
        std::string error;
        display_ = platform::VirtualDisplay::start({int(screenWidth * scale), int(screenHeight * scale), true}, &error);
        if (!display_) {
            std::cerr << error << "\n";
            return;
        }
        bus_ = std::make_unique<testing::PrivateBus>(loop_);
        if (withEds()) fillCalendars();
        sound_ = std::make_unique<testing::PrivatePulseServer>(
            loop_, std::vector<std::string>{"module-null-sink sink_name=speakers"},
            testing::PrivatePulseServer::Options{.sharedMemory = sharedMemory()});
        x_ = platform::X11Connection::open(loop_, display_->name().c_str());
        if (x_) driver_ = std::make_unique<platform::X11Driver>(*x_);
        if (driver_) driver_->waitForCompositor(5);
        returningUser(loop_);
    }

    bool ready() const { return driver_ && !bus_->address().empty() && sound_->isRunning(); }
    std::string displayName() const { return display_->name(); }
    platform::X11Driver& driver() { return *driver_; }
    platform::RunLoop& loop() { return loop_; }
    std::map<std::string, std::string> session() const {
        return {{"DBUS_SESSION_BUS_ADDRESS", withEds() ? testing::PrivateEds::shared().address() : bus_->address()}};
    }
    static bool withEds() {
        const char* v = std::getenv("PELKO_LIVE_EDS");
        return v && *v && std::string(v) != "0";
    }
    // A day of meetings, half-hourly from an hour ahead, in Personal and a Work calendar.
    static void fillCalendars() {
        auto& eds = testing::PrivateEds::shared();
        if (!eds.isRunning() || !eds.addCalendar("work", "Work", "#30D158")) return;
        Date now = std::floor(double(std::time(nullptr)));
        for (int n = 0; n < 24; ++n) {
            auto c = platform::TimeZone::utc().civil(now + 3600 + n * 1800);
            char start[32];
            std::snprintf(start, sizeof start, "%04d%02d%02dT%02d%02d%02dZ", c.year, c.month, c.day, c.hour, c.minute,
                          int(c.second));
            eds.put(n % 2 ? "work" : "system-calendar",
                    "BEGIN:VEVENT\r\nUID:live-" + std::to_string(n) +
                        "\r\nDTSTAMP:20260101T000000Z\r\nDTSTART:" + start + "\r\nDURATION:PT25M\r\nSUMMARY:Meeting " +
                        std::to_string(n) + "\r\nLOCATION:https://meet.google.com/abc-defg-hij\r\nEND:VEVENT\r\n");
        }
    }
    testing::PrivatePulseServer& sound() { return *sound_; }

    bool startProgram() {
        platform::Process::Options options;
        options.pipeInput = false;
        options.pipeOutput = false;
        options.extraEnvironment = session();
        options.extraEnvironment["DISPLAY"] = display_->name();
        options.extraEnvironment["PELKO_SCALE"] = std::to_string(scale_);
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
    // The program's global points, y up (this side's connection counts in pixels).
    void pointer(double x, double yFromTop) {
        driver_->moveTo({x * scale_, (screenHeight - yFromTop) * scale_});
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

    // The program's mappings as the kernel counts them, for comparing one state's memory with another's.
    void keepMaps(const std::string& name) {
        if (const char* dir = std::getenv("PELKO_LIVE_MAPS")) {
            std::ifstream in("/proc/" + std::to_string(pid()) + "/smaps");
            std::ofstream(std::string(dir) + "/" + name + ".smaps") << in.rdbuf();
        }
    }
    void shot(const std::string& name) {
        if (const char* dir = std::getenv("PELKO_LIVE_SHOTS"))
            driver_->writeScreenshot(std::string(dir) + "/" + name + ".png");
    }
    // Presses the clock's tab, its Stopwatch segment and Start where the notch lays them out.
    bool startStopwatch(const std::map<std::string, Point>& places) {
        for (const char* label : {"Clock", "Stopwatch", "Start"})
            if (!places.count(label)) return false;
        openNotch();
        shot("open");
        click(places.at("Clock").x, places.at("Clock").y);
        shot("clock");
        wait(1);
        click(places.at("Stopwatch").x, places.at("Stopwatch").y);
        wait(1);
        shot("stopwatch");
        click(places.at("Start").x, places.at("Start").y);
        shot("started");
        return true;
    }

    Figures measure(double seconds) {
        const auto threadsBefore = namedThreadNanoseconds(pid());
        const uint64_t before = treeNanoseconds(pid());
        const double start = loop_.uptime();
        wait(seconds);
        const double elapsed = loop_.uptime() - start;
        const uint64_t after = treeNanoseconds(pid());
        Figures f{double(after - before) / 1e9 / elapsed * 100, residentMB(pid()), statusMB(pid(), "RssAnon:"), {}};
        for (const auto& [name, ns] : namedThreadNanoseconds(pid())) {
            const auto was = threadsBefore.find(name);
            const uint64_t spent = ns - (was == threadsBefore.end() ? 0 : std::min(was->second, ns));
            if (spent > 0) f.threadPercent[name] = double(spent) / 1e9 / elapsed * 100;
        }
        return f;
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
    double scale_;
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
void printThreads(const Figures& f) {
    std::printf("  by thread:");
    for (const auto& [name, percent] : f.threadPercent)
        if (percent >= 0.005) std::printf(" %s %.2f", name.c_str(), percent);
    std::printf("\n");
    std::fflush(stdout);
}

// A changing tune, as music moves the bars: every eighth of a second a new chord of three
// tones between 60 Hz and 6 kHz at their own loudness, a low thump every half second and a
// burst of noise on the off-beats; 16-bit stereo at 48 kHz, `seconds` long, as a WAV file.
void writeTune(const std::string& path, double seconds) {
    constexpr int rate = 48000;
    const uint32_t frames = uint32_t(seconds * rate);
    std::ofstream out(path, std::ios::binary);
    auto put = [&](uint32_t v, int bytes) {
        for (int i = 0; i < bytes; ++i) out.put(char((v >> (8 * i)) & 0xff));
    };
    out << "RIFF";
    put(36 + frames * 4, 4);
    out << "WAVEfmt ";
    put(16, 4), put(1, 2), put(2, 2), put(rate, 4), put(rate * 4, 4), put(4, 2), put(16, 2);
    out << "data";
    put(frames * 4, 4);
    uint32_t seed = 12345;
    auto random = [&] {
        seed = seed * 1664525u + 1013904223u;
        return double(seed >> 8) / double(1u << 24);
    };
    double hz[3] = {}, loud[3] = {};
    for (uint32_t n = 0; n < frames; ++n) {
        const double t = double(n) / rate;
        if (n % (rate / 8) == 0)
            for (int k = 0; k < 3; ++k) hz[k] = 60 * std::pow(100.0, random()), loud[k] = 0.05 + 0.25 * random();
        double s = 0;
        for (int k = 0; k < 3; ++k) s += loud[k] * std::sin(2 * M_PI * hz[k] * t);
        const double beat = std::fmod(t, 0.5);
        s += 0.5 * std::exp(-beat * 18) * std::sin(2 * M_PI * 55 * beat);
        if (beat > 0.25 && beat < 0.3) s += 0.15 * (2 * random() - 1);
        const auto v = uint32_t(uint16_t(int16_t(std::clamp(s, -1.0, 1.0) * 32000)));
        put(v, 2), put(v, 2);
    }
}

bool musicAlone() {
    const char* only = std::getenv("PELKO_LIVE_ONLY");
    return only && std::string(only) == "music";
}

// Music: a player playing and a sine in the sink, so the audio indicator moves; the program
// started with the notch closed.
std::unique_ptr<testing::FakePlayer> playMusic(Live& live) {
    auto player = std::make_unique<testing::FakePlayer>(live.loop(), live.session(),
                                                        std::vector<std::string>{"tunes", "Golden Hour"});
    if (!player->said("ready")) return nullptr;
    player->tell("play");
    live.sound().pactl({"load-module", "module-sine", "sink=speakers", "frequency=1000"});
    if (!live.startProgram()) return nullptr;
    live.leave();
    live.shot("music");
    return player;
}

TEST(LiveCost, FourStatesAndOpenCloseCycles) {
    if (!platform::VirtualDisplay::available()) GTEST_SKIP() << "Xvfb is not installed";
    if (musicAlone()) GTEST_SKIP() << "the music state alone";
    Live live;
    ASSERT_TRUE(live.ready()) << "the private X server, bus or sound server did not start";
    const double seconds = envNumber("PELKO_LIVE_SECONDS", 10);
    const int cycles = int(envNumber("PELKO_LIVE_CYCLES", 60));

    std::vector<std::string> pages;
    if (const char* list = std::getenv("PELKO_LIVE_PAGES")) {
        std::stringstream in(list);
        for (std::string page; std::getline(in, page, ',');)
            if (!page.empty()) pages.push_back(page);
    }
    std::vector<std::string> labels = {"Clock", "Stopwatch", "Start"};
    labels.insert(labels.end(), pages.begin(), pages.end());
    const auto places = NotchPlaces().find(live.displayName(), labels);
    for (const auto& page : pages) ASSERT_TRUE(places.count(page)) << "no tab " << page;
    // Finding the places left the pointer on the notch, which would open it at the start and keep
    // its drawing's caches through the closed state's figures.
    live.leave();
    ASSERT_TRUE(live.startProgram());
    live.leave();
    print("closed and idle", live.measure(seconds));
    live.keepMaps("closed");
    live.shot("closed");
    live.openNotch();
    print("open and idle, the pointer resting on it", live.measure(seconds));

    // The stopwatch: the clock page's stopwatch tab, started, then the pointer away.
    ASSERT_TRUE(live.startStopwatch(places)) << "the clock's tab, its Stopwatch segment or Start was not found";
    live.leave();
    live.shot("wings");
    print("the stopwatch running in the wings", live.measure(seconds));
    live.stopProgram();
    // The running stopwatch is saved with the clock, and would win the wings over the music.
    live.forget("clock.stopwatch");
    // Every start but the first finds what the first one wrote (settings, caches).
    ASSERT_TRUE(live.startProgram());
    live.leave();
    print("closed and idle, started again", live.measure(seconds));
    live.keepMaps("closed-again");
    live.shot("closed-again");
    live.stopProgram();

    const auto player = playMusic(live);
    ASSERT_TRUE(player);
    const Figures music = live.measure(seconds);
    print("music playing with the audio indicator", music);
    printThreads(music);

    // Opening and closing, with the music on: the resident memory after each of the first three
    // cycles (the caches the pages fill), then every tenth (anything that grows).
    std::printf("open-close cycles, MB resident (the program's own):");
    for (int i = 1; i <= cycles; ++i) {
        live.openNotch();
        if (!pages.empty()) {
            const Point tab = places.at(pages[size_t(i) % pages.size()]);
            live.click(tab.x, tab.y);
            live.wait(0.5);
        }
        live.leave();
        if (i <= 3 || i % 10 == 0)
            std::printf(" %d: %.1f (%.1f)", i, residentMB(live.pid()), statusMB(live.pid(), "RssAnon:"));
        std::fflush(stdout);
    }
    std::printf("\n");
    // Closed for longer than the program waits before it lets its drawing's caches go.
    live.wait(65);
    std::printf("closed a minute after the cycles: %.1f MB resident (%.1f)\n", residentMB(live.pid()),
                statusMB(live.pid(), "RssAnon:"));
    live.keepMaps("after-the-cycles");
    live.stopProgram();
}

// A new user's first start opens the welcome guide, which is not idle. Its main button pressed
// on each of its four pages ("Continue" three times, then "Start Using Pelko"), the guide goes:
// closed and idle from then, and again a minute on, once the program has let go of the caches
// the guide's drawing filled.
TEST(LiveCost, ANewUsersFirstStartOnceTheGuideIsFinished) {
    if (!platform::VirtualDisplay::available()) GTEST_SKIP() << "Xvfb is not installed";
    if (musicAlone()) GTEST_SKIP() << "the music state alone";
    Live live;
    ASSERT_TRUE(live.ready()) << "the private X server, bus or sound server did not start";
    const double seconds = envNumber("PELKO_LIVE_SECONDS", 10);
    live.forget("hasSeenWelcomeGuide");
    live.leave();
    ASSERT_TRUE(live.startProgram());
    live.shot("guide");
    // The guide's window is 640 x 620 points, centred; both buttons lie at its trailing edge.
    const double x = (screenWidth - 640) / 2.0 + 590, y = (screenHeight - 620) / 2.0 + 582;
    for (int page = 0; page < 4; ++page) {
        live.click(x, y);
        live.wait(1);
    }
    live.leave();
    live.shot("guide-finished");
    print("a new user's first start, the guide finished", live.measure(seconds));
    live.keepMaps("guide-finished");
    live.wait(65);
    print("the same, a minute later", live.measure(seconds));
    live.keepMaps("guide-a-minute-later");
    live.shot("guide-a-minute-later");
    live.stopProgram();
}

// At scale 2 on a screen of twice the pixels: the notch has the same points and four times the
// pixels, closed and open with the pointer resting on it.
TEST(LiveCost, ClosedAndOpenAtScaleTwo) {
    if (!platform::VirtualDisplay::available()) GTEST_SKIP() << "Xvfb is not installed";
    if (musicAlone()) GTEST_SKIP() << "the music state alone";
    Live live(2);
    ASSERT_TRUE(live.ready()) << "the private X server, bus or sound server did not start";
    const double seconds = envNumber("PELKO_LIVE_SECONDS", 10);
    ASSERT_TRUE(live.startProgram());
    live.leave();
    print("at scale 2, closed and idle", live.measure(seconds));
    live.openNotch();
    live.shot("open-scale-2");
    print("at scale 2, open, the pointer resting on it", live.measure(seconds));
    live.leave();
    live.stopProgram();
}

TEST(LiveCost, MusicAlone) {
    if (!musicAlone()) GTEST_SKIP() << "PELKO_LIVE_ONLY=music measures it";
    if (!platform::VirtualDisplay::available()) GTEST_SKIP() << "Xvfb is not installed";
    Live live;
    ASSERT_TRUE(live.ready()) << "the private X server, bus or sound server did not start";
    const double seconds = envNumber("PELKO_LIVE_SECONDS", 10);
    const auto player = playMusic(live);
    ASSERT_TRUE(player);
    const int runs = int(envNumber("PELKO_LIVE_RUNS", 3));
    for (int run = runs; run > 0; --run) {
        const Figures music = live.measure(seconds);
        print("music playing with the audio indicator", music);
        printThreads(music);
    }
    // The steady tone's bars settle and stand still; a changing tune keeps them moving.
    live.sound().pactl({"unload-module", "module-sine"});
    testing::TempDir folder;
    const std::string tune = folder / "tune.wav";
    writeTune(tune, seconds * runs + 5);
    platform::Process::Options quiet;
    quiet.pipeInput = false;
    quiet.pipeOutput = false;
    auto playing = platform::Process::start(live.loop(), "/usr/bin/paplay", {"--device=speakers", tune}, quiet);
    ASSERT_TRUE(playing);
    live.wait(1);
    live.shot("moving");
    for (int run = runs; run > 0; --run) {
        const Figures moving = live.measure(seconds);
        print("music playing, the bars moving (a changing tune)", moving);
        printThreads(moving);
    }
    playing.reset();
    live.stopProgram();
}

// The Wayland form on sway: the program as a user starts it, its CPU a second closed and idle,
// then open with the pointer resting on it.
TEST(LiveCost, OnSwayClosedAndIdleAndOpenWithThePointerResting) {
    using testing::TestCompositor;
    if (!TestCompositor::available(TestCompositor::Kind::sway)) GTEST_SKIP() << "sway is not installed";
    platform::SystemRunLoop loop;
    testing::PrivateBus bus(loop);
    std::string error;
    auto sway = TestCompositor::start(TestCompositor::Kind::sway, {.sessionBus = {}}, &error);
    if (!sway) GTEST_SKIP() << "sway cannot run here: " << error;
    const Size screen{1920, 1080};
    testing::WaylandDriver driver(loop, sway->waylandDisplay(), screen);
    ASSERT_TRUE(driver.canPoint());
    returningUser(loop);
    platform::Process::Options options;
    options.pipeInput = false;
    options.pipeOutput = false;
    options.extraEnvironment = sway->environment();
    options.extraEnvironment["DBUS_SESSION_BUS_ADDRESS"] = bus.address();
    const char* other = std::getenv("PELKO_LIVE_PROGRAM");
    auto program = platform::Process::start(loop, other && *other ? other : PELKO_PROGRAM, {}, options, &error);
    ASSERT_TRUE(program) << error;
    auto wait = [&](double seconds) { loop.runWhileWaiting([] { return false; }, seconds); };
    auto measure = [&](double seconds) {
        const auto threadsBefore = namedThreadNanoseconds(program->pid());
        const uint64_t before = treeNanoseconds(program->pid());
        const double start = loop.uptime();
        wait(seconds);
        const double elapsed = loop.uptime() - start;
        Figures f;
        f.cpuPercent = double(treeNanoseconds(program->pid()) - before) / 1e9 / elapsed * 100;
        f.residentMB = residentMB(program->pid());
        f.anonymousMB = statusMB(program->pid(), "RssAnon:");
        for (const auto& [name, ns] : namedThreadNanoseconds(program->pid())) {
            const auto was = threadsBefore.find(name);
            const uint64_t spent = ns - (was == threadsBefore.end() ? 0 : std::min(was->second, ns));
            if (spent > 0) f.threadPercent[name] = double(spent) / 1e9 / elapsed * 100;
        }
        return f;
    };
    const double seconds = envNumber("PELKO_LIVE_SECONDS", 10);
    wait(3);  // start-up's one-off work
    driver.moveTo({300, 300});
    wait(1.5);
    const Figures closed = measure(seconds);
    print("sway: closed and idle", closed);
    printThreads(closed);
    if (const char* hold = std::getenv("PELKO_LIVE_HOLD")) wait(std::atof(hold));  // time to look at it
    driver.glide({screen.width / 2, screen.height / 2}, {screen.width / 2, screen.height - 12});
    wait(1.5);  // the hover delay and the body's spring
    print("sway: open and idle, the pointer resting on it", measure(seconds));
    program->terminate();
    loop.runWhileWaiting([&] { return !program->isRunning(); }, 10);
}

// A panel of this process on sway that changes every frame for a few seconds, and one asked
// for a frame now and then: how many frames went, how many waited for the compositor's word
// on the one before, and the longest time from a frame asked for to its commit.
TEST(LiveCost, OnSwayAFrameGoesWithinOneFrameCallback) {
    using testing::TestCompositor;
    if (!TestCompositor::available(TestCompositor::Kind::sway)) GTEST_SKIP() << "sway is not installed";
    platform::SystemRunLoop loop;
    std::string error;
    auto sway = TestCompositor::start(TestCompositor::Kind::sway, {.xwayland = false, .sessionBus = {}}, &error);
    if (!sway) GTEST_SKIP() << "sway cannot run here: " << error;
    auto connection = platform::WaylandConnection::open(loop, sway->waylandDisplay().c_str());
    ASSERT_TRUE(connection);
    platform::WaylandPanelWindow panel(*connection, {580, 1080 - 340, 760, 340}, platform::WaylandPanelWindow::Role::panel);
    int frame = 0;
    double paintedAt = 0;  // the frame is committed right after its painter
    panel.setPainter([&](cairo_t* cr, Size size, double) {
        paintedAt = loop.uptime();
        cairo_set_source_rgba(cr, 0, 0, 0, 0.5 + 0.5 * ((++frame) % 2));
        cairo_rectangle(cr, 0, 0, size.width, 40);
        cairo_fill(cr);
    });
    panel.orderFront();
    ASSERT_TRUE(loop.runWhileWaiting([&] { return panel.commitCount() > 0; }, 10));
    // Continuous: a new frame is asked for as soon as the last one went.
    int commits = panel.commitCount();
    const double start = loop.uptime();
    auto check = loop.repeating(0.001, [&] {
        if (panel.commitCount() != commits) {
            commits = panel.commitCount();
            panel.setNeedsDisplay();
        }
    });
    panel.setNeedsDisplay();
    loop.runWhileWaiting([] { return false; }, 3);
    check.cancel();
    const double elapsed = loop.uptime() - start;
    std::printf("sway: continuous frames %.1f a second, %d of them waited for the frame callback of the one before\n",
                (panel.commitCount() - 1) / elapsed, panel.waitedFrames());
    // Now and then: from asking to the commit.
    double longest = 0, total = 0;
    const int asks = 40;
    for (int i = 0; i < asks; ++i) {
        loop.runWhileWaiting([] { return false; }, 0.05 + 0.007 * (i % 5));
        const int before = panel.commitCount();
        const double asked = loop.uptime();
        panel.setNeedsDisplay();
        loop.runWhileWaiting([&] { return panel.commitCount() != before; }, 1);
        const double took = paintedAt - asked;
        longest = std::max(longest, took);
        total += took;
    }
    std::printf("sway: a frame asked for now and then goes in %.2f ms on average, %.2f ms at the longest\n",
                total / asks * 1000, longest * 1000);
    EXPECT_LT(longest, 1.0 / 60 + 0.005) << "a frame waited longer than one frame callback";
}

}  // namespace
}  // namespace pelko
