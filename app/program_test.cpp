// The program itself, as a user starts it, on a private X server (with a compositor where the
// screen is looked at) and a private session bus: its status icon registers with a fake tray,
// whose menu is the status menu, and Quit there ends the run; with an MPRIS player playing, the
// notch shows the song and its cover beside the camera, its visualiser moves with what the
// private sound server plays, and the open notch's controls reach the player; a note typed into
// the notch outlives a kill and a restart; a headset on a stand-in BlueZ
// shows with its battery, and its sink going silences the speakers; the batteries page shows
// UPower's accessories and BlueZ's headphones; the get-ready card's microphone check hears the
// default input; the reminders page shows the to-dos of the user's lists and what another
// program adds to them. Running, the program maps no web, TLS
// or zip library: its helpers and modules do. It ends with its X server as on a SIGTERM; a
// second start beside it says so and leaves it alone. A program test killed midway leaves none
// of its processes behind.
//
// Every wait here is on what the test checks, with the limit a loaded machine needs
// (liveLimit); none is on a fixed time.
#include <cairo.h>
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <cmath>
#include <ctime>
#include <filesystem>
#include <iostream>
#include <map>
#include <sstream>

#include "media_stream/testing/fake_player.h"
#include "platform/defaults.h"
#include "platform/files.h"
#include "platform/gamma_ramps.h"
#include "platform/linux/xrandr_gamma.h"
#include "platform/paths.h"
#include "platform/process.h"
#include "platform/testing/fake_bluez.h"
#include "platform/testing/fake_status_watcher.h"
#include "platform/testing/fake_upower.h"
#include "platform/testing/private_bus.h"
#include "platform/testing/private_eds.h"
#include "platform/testing/private_pulse_server.h"
#include "platform/testing/test_env.h"
#include "platform/time_zone.h"
#include "platform/ui/bitmap.h"
#include "platform/x11/testing/settings_daemon.h"
#include "platform/x11/testing/x11_driver.h"
#include "platform/x11/virtual_display.h"
#include "platform/x11/x11_connection.h"
#include "platform/x11/x11_keyboard.h"

namespace pelko {
namespace {

using Host = testing::FakeStatusHost;

// How the program starts here: its output to ours, on the private display, with the private
// bus as both the session's and the system's.
platform::Process::Options onPrivateDesktop(const std::string& display, const std::string& bus) {
    platform::Process::Options options;
    options.pipeInput = false;
    options.pipeOutput = false;
    options.extraEnvironment = {
        {"DISPLAY", display}, {"DBUS_SESSION_BUS_ADDRESS", bus}, {"DBUS_SYSTEM_BUS_ADDRESS", bus}};
    options.ownProcessGroup = true;  // with its helpers
    return options;
}

using pelko::testing::liveLimit;

constexpr int screenWidth = 1512, screenHeight = 982;
constexpr uint32_t coverColour = 0x2050e0;

struct Found {
    int x = 0, y = 0, count = 0;  // the first pixel (top left, y down) and how many match
    bool operator==(const Found&) const = default;
};

// Where the screen shows the colour, within a band of rows from the top (from row `from`), and
// of columns.
Found find(platform::X11Driver& driver, uint32_t colour, int rows, int from = 0, int left = 0,
           int right = screenWidth) {
    cairo_surface_t* shot = driver.screenshot();
    cairo_surface_flush(shot);
    Found f;
    for (int y = from; y < rows; ++y) {
        auto* row =
            reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(shot) + y * cairo_image_surface_get_stride(shot));
        for (int x = left; x < right; ++x) {
            uint32_t p = row[x] & 0xffffff;
            int d = std::abs(int(p >> 16) - int(colour >> 16)) +
                    std::abs(int((p >> 8) & 255) - int((colour >> 8) & 255)) +
                    std::abs(int(p & 255) - int(colour & 255));
            if (d > 12) continue;
            if (f.count++ == 0) f.x = x, f.y = y;
        }
    }
    cairo_surface_destroy(shot);
    return f;
}

// How many pixels of a band of the screen (rows from the top, and columns) are lit as `lit` says.
int count(platform::X11Driver& driver, int rows, int left, int right, const std::function<bool(uint32_t)>& lit) {
    cairo_surface_t* shot = driver.screenshot();
    cairo_surface_flush(shot);
    int n = 0;
    for (int y = 0; y < rows; ++y) {
        auto* row =
            reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(shot) + y * cairo_image_surface_get_stride(shot));
        for (int x = left; x < right; ++x)
            if (lit(row[x])) ++n;
    }
    cairo_surface_destroy(shot);
    return n;
}

// Looks until `measure` gives the same value three times running (what moved has come to rest),
// and returns the last.
template <class Measure>
auto still(platform::RunLoop& loop, const Measure& measure) {
    auto last = measure();
    int same = 0;
    loop.runWhileWaiting(
        [&] {
            auto now = measure();
            same = now == last ? same + 1 : 0;
            last = now;
            return same >= 2;
        },
        liveLimit);
    return last;
}

// Each test starts the program on a desktop of its own: an X server (with a compositor where the
// screen is looked at), a private bus that is the session's and the system's, and, where the
// test looks at the screen or moves the pointer, a connection to the X server with a driver.
class ProgramTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!platform::VirtualDisplay::available()) GTEST_SKIP() << "Xvfb is not installed; the X tests are skipped";
    }
    ::testing::AssertionResult startDesktop(int width, int height, bool composited) {
        display = platform::VirtualDisplay::start({width, height, composited}, &error);
        if (!display) return ::testing::AssertionFailure() << error;
        composited_ = composited;
        bus.emplace(loop);
        if (bus->address().empty()) return ::testing::AssertionFailure() << "dbus-daemon did not start";
        return ::testing::AssertionSuccess();
    }
    ::testing::AssertionResult connect() {
        x = platform::X11Connection::open(loop, display->name().c_str());
        if (!x) return ::testing::AssertionFailure() << "no X connection to " << display->name();
        driver = std::make_unique<platform::X11Driver>(*x);
        if (composited_ && !driver->waitForCompositor(liveLimit))
            return ::testing::AssertionFailure() << "no compositor";
        return ::testing::AssertionSuccess();
    }
    platform::Process::Options options() const { return onPrivateDesktop(display->name(), bus->address()); }
    bool waitFor(const std::function<bool()>& done, double seconds = liveLimit) {
        return loop.runWhileWaiting(done, seconds);
    }
    template <class Measure>
    auto still(const Measure& measure) {
        return pelko::still(loop, measure);
    }
    // A user who has met the program and keeps only these add-ons, in this order of pages.
    bool keepsOnly(const std::vector<std::string>& addOns) {
        platform::Defaults defaults(platform::Defaults::standardSuiteName(), std::nullopt, &loop);
        defaults.set("hasSeenWelcomeGuide", true);
        defaults.set("addOns", platform::PropertyValue::stringArray(addOns));
        defaults.set("pageOrder", platform::PropertyValue::stringArray(addOns));
        return defaults.flush();
    }
    // Types through XTest, key by key, as a keyboard does.
    void tap(platform::X11Keyboard& keys, uint32_t keysym) {
        xcb_keycode_t k = keys.keycodeFor(keysym);
        ASSERT_NE(k, 0) << std::hex << keysym;
        driver->key(k, true);
        driver->key(k, false);
    }
    void type(platform::X11Keyboard& keys, const std::string& text) {
        for (char c : text) tap(keys, uint32_t(static_cast<unsigned char>(c)));
    }
    // How much of the open notch is near white: the note's text with the page's symbols.
    int ink() {
        return count(*driver, 400, 0, screenWidth,
                     [](uint32_t p) { return ((p >> 16) & 255) > 200 && ((p >> 8) & 255) > 200 && (p & 255) > 200; });
    }
    // Types the text and waits until the notch shows it: the program has it, and its save is
    // pending for half a second.
    bool typeAndSee(platform::X11Keyboard& keys, const std::string& text) {
        const int before = ink();
        type(keys, text);
        // A glyph of the note lights a dozen pixels or more (the caret is in the accent colour).
        const int glyphs = int(std::count_if(text.begin(), text.end(), [](char c) { return c != ' '; }));
        return waitFor([&] { return ink() > before + 5 * glyphs; });
    }
    // Starts the program, opens the notch by hover and clicks into the note, with the caret at
    // its end (a user who keeps only the notes, first among the pages).
    std::unique_ptr<platform::Process> startAndClickIntoTheNote(platform::X11Keyboard& keys,
                                                                const platform::Process::Options& options) {
        auto program = platform::Process::start(loop, PELKO_PROGRAM, {}, options, &error);
        EXPECT_TRUE(program) << error;
        if (!program) return nullptr;
        // The editor's box, white at 8 % over the black panel, shows once the notch is open.
        Found editor;
        bool open = waitFor([&] {
            driver->moveTo({screenWidth / 2.0, screenHeight - 12.0});
            return (editor = find(*driver, 0x141414, 400)).count > 20000;
        });
        EXPECT_TRUE(open) << "the notes page did not open; pixels: " << editor.count;
        if (!open) return program;
        editor = still([&] { return find(*driver, 0x141414, 400); });  // the body's spring at rest
        driver->moveTo({editor.x + 60.0, double(screenHeight - editor.y - 60)});
        driver->click();
        // Keys go where the focus is once the server takes them: the field has to have it first.
        EXPECT_TRUE(waitFor([&] { return focus() != XCB_NONE; })) << "the note never took the keyboard";
        xcb_keycode_t control = keys.keycodeFor(0xffe3);
        driver->key(control, true);
        tap(keys, 0xff57);  // Control-End: the end of the note
        driver->key(control, false);
        return program;
    }

    // The window that has the keyboard focus (none, or the root, while no program's field has it).
    xcb_window_t focus() {
        auto* reply = xcb_get_input_focus_reply(x->raw(), xcb_get_input_focus(x->raw()), nullptr);
        xcb_window_t window = reply ? reply->focus : xcb_window_t(XCB_NONE);
        free(reply);
        return window == x->root() || window == XCB_INPUT_FOCUS_POINTER_ROOT ? xcb_window_t(XCB_NONE) : window;
    }

    platform::SystemRunLoop loop;
    std::string error;
    std::optional<std::string> mapsOnceRunning();
    std::unique_ptr<platform::VirtualDisplay> display;
    std::optional<pelko::testing::PrivateBus> bus;
    std::unique_ptr<platform::X11Connection> x;
    std::unique_ptr<platform::X11Driver> driver;

private:
    bool composited_ = false;
};

TEST_F(ProgramTest, ShowsItsStatusIconWithTheStatusMenuAndQuitThereEndsIt) {
    ASSERT_TRUE(startDesktop(1512, 982, false));
    testing::FakeStatusWatcher watcher(bus->address());
    Host host(bus->address());

    platform::Process::Options options = this->options();
    auto pelko = platform::Process::start(loop, PELKO_PROGRAM, {}, options, &error);
    ASSERT_TRUE(pelko) << error;
    std::optional<int> exit;
    pelko->onExit = [&](int status) { exit = status; };

    ASSERT_TRUE(waitFor([&] { return !watcher.items().empty() || exit; }));
    ASSERT_FALSE(exit) << "the program ended before its icon registered";
    const std::string service = watcher.items().front();
    EXPECT_EQ(service, "org.kde.StatusNotifierItem-" + std::to_string(pelko->pid()) + "-1");

    host.aboutToShow(service);
    auto rows = Host::rows(host.layout(service).second);
    std::vector<std::string> labels;
    for (const auto& r : rows) labels.push_back(r.label);
    EXPECT_EQ(labels, (std::vector<std::string>{"Settings…", "Add-ons…", "-", "Welcome Guide…", "About Pelko", "-",
                                                "Quit Pelko"}));
    host.event(service, 0, "opened");
    host.event(service, rows.back().id, "clicked");
    ASSERT_TRUE(waitFor([&] { return exit.has_value(); }));
    EXPECT_EQ(*exit, 0);
}

// The libraries the running program has mapped once its icon registered (its services are up
// then, the weather's first fetch among them).
std::optional<std::string> ProgramTest::mapsOnceRunning() {
    if (!startDesktop(1512, 982, false)) return std::nullopt;
    testing::FakeStatusWatcher watcher(bus->address());
    auto pelko = platform::Process::start(loop, PELKO_PROGRAM, {}, options(), &error);
    if (!pelko || !waitFor([&] { return !watcher.items().empty(); })) return std::nullopt;
    return platform::readFile("/proc/" + std::to_string(pelko->pid()) + "/maps");
}

TEST_F(ProgramTest, TheRunningProgramMapsNoWebTlsOrZipLibrary) {
    auto maps = mapsOnceRunning();
    ASSERT_TRUE(maps) << error;
    // The calendar reminders are on from the start, so the desktop's calendar service is read,
    // with the libraries its client brings (NSS and Kerberos among them); the web's TLS stays
    // in pelko-fetch all the same.
    EXPECT_NE(maps->find("/libPelkoCalendarService.so"), std::string::npos);
    for (const char* library : {"libcurl", "libssl.so", "libcrypto.so", "libgnutls", "libssh2", "libzip"})
        EXPECT_EQ(maps->find(std::string("/") + library), std::string::npos) << library << " is mapped";
}

TEST_F(ProgramTest, WithNothingThatReadsCalendarsTheCalendarServiceIsNotLoaded) {
    {
        platform::Defaults defaults(platform::Defaults::standardSuiteName(), std::nullopt, &loop);
        defaults.set("calendarReminders", false);
        defaults.set("addOns", platform::PropertyValue::stringArray({"weather"}));
        ASSERT_TRUE(defaults.flush());
    }
    auto maps = mapsOnceRunning();
    ASSERT_TRUE(maps) << error;
    for (const char* library : {"libPelkoCalendarService", "libecal", "libcurl", "libssl", "libcrypto", "libgnutls",
                                "libkrb5", "libssh2", "libzip"})
        EXPECT_EQ(maps->find(std::string("/") + library), std::string::npos) << library << " is mapped";
}

TEST_F(ProgramTest, APlayingMprisPlayerShowsInTheNotchAndItsControlsReachThePlayer) {
    ASSERT_TRUE(startDesktop(screenWidth, screenHeight, true));
    // The program's sound server: one sink, silent until a sine plays into it.
    pelko::testing::PrivatePulseServer sound{loop, {"module-null-sink sink_name=speakers"}};
    ASSERT_TRUE(sound.isRunning()) << "the private PulseAudio server did not start";
    ASSERT_TRUE(connect());

    pelko::testing::TempDir dir;
    ui::Bitmap cover(300, 300);
    {
        cairo_t* cr = cairo_create(cover.surface());
        cairo_set_source_rgb(cr, (coverColour >> 16) / 255.0, ((coverColour >> 8) & 255) / 255.0,
                             (coverColour & 255) / 255.0);
        cairo_paint(cr);
        cairo_destroy(cr);
    }
    ASSERT_TRUE(cover.writePNG(dir / "cover.png"));
    const std::map<std::string, std::string> session{{"DBUS_SESSION_BUS_ADDRESS", bus->address()}};
    pelko::testing::FakePlayer player(loop, session, {"tunes", "Golden Hour"});
    ASSERT_TRUE(player.said("ready"));
    player.tell("art file://" + (dir / "cover.png").string());
    player.tell("play");

    // X has no camera housing; this build keeps the activities in view there all the same, so a
    // new user, who has chosen nothing, sees the music wings.
    {
        platform::Defaults defaults(platform::Defaults::standardSuiteName(), std::nullopt, &loop);
        // Before 11 in the morning the day's greeting would take the open notch from the media page.
        defaults.set("moments", platform::PropertyValue::stringArray(std::vector<std::string>{}));
        ASSERT_TRUE(defaults.flush());
    }
    platform::Process::Options options;
    options.pipeInput = false;
    options.pipeOutput = false;
    options.extraEnvironment = session;
    options.extraEnvironment["DISPLAY"] = display->name();
    options.ownProcessGroup = true;
#ifdef PELKO_HELPER_PRELOAD
    options.extraEnvironment["LD_PRELOAD"] = PELKO_HELPER_PRELOAD;
#endif
    auto program = platform::Process::start(loop, PELKO_PROGRAM, {}, options, &error);
    ASSERT_TRUE(program) << error;

    // Closed: the cover's tile in the left wing, under the 24-point menu bar (content starts 29
    // points down on a screen without a housing), in the top 70 pixels.
    Found tile;
    EXPECT_TRUE(waitFor([&] { return (tile = find(*driver, coverColour, 70)).count > 100; }));
    EXPECT_LT(tile.x, screenWidth / 2);
    driver->writeScreenshot(platform::paths::temporary() / "pelko-program-music-wings.png");

    // The visualiser in the right wing moves with what plays: its bars stand taller than the
    // silent dots once a sine plays into the sink.
    auto bars = [&] {
        return count(*driver, 70, screenWidth / 2, screenWidth / 2 + 80, [](uint32_t p) {
            return (p & 0xff) > 150 && ((p >> 16) & 0xff) < 100;  // the cover's blue accent
        });
    };
    const int silent = bars();
    sound.pactl({"load-module", "module-sine", "sink=speakers", "frequency=1000"});
    EXPECT_TRUE(waitFor([&] { return bars() > silent + 12; })) << silent;
    driver->writeScreenshot(platform::paths::temporary() / "pelko-program-music-playing.png");

    // Open: hover over the notch; the media page shows the cover, larger.
    driver->moveTo({screenWidth / 2.0, screenHeight - 12.0});
    Found art;
    EXPECT_TRUE(waitFor([&] { return (art = find(*driver, coverColour, 260)).count > 1500; }));
    art = still([&] { return find(*driver, coverColour, 260); });  // the body's spring at rest
    driver->writeScreenshot(platform::paths::temporary() / "pelko-program-media-page.png");
    std::cout << "screenshots: " << (platform::paths::temporary() / "pelko-program-*.png").string() << "\n";

    // A click on the cover brings the player forward (it can raise itself).
    driver->moveTo({art.x + 20.0, screenHeight - art.y - 20.0});
    driver->click();
    EXPECT_TRUE(player.said("Raise"));
    // The play button, centred two rows below the cover's top, pauses the player.
    driver->moveTo({screenWidth / 2.0, double(screenHeight - art.y - 103)});
    driver->click();
    EXPECT_TRUE(player.said("PlayPause"));

    program->terminate();
    EXPECT_TRUE(waitFor([&] { return !program->isRunning(); }));
}

// A note typed into the notch, every key through XTest, is what the next run reads. A kill as
// soon as the typing shows (the save comes 0.5 s after the last key) leaves the note file whole;
// the restarted program reads it, saves what is typed next, and saves at once what is still
// pending when it is told to end.
TEST_F(ProgramTest, ANoteTypedInTheNotchOutlivesAKillAndARestart) {
    ASSERT_TRUE(startDesktop(screenWidth, screenHeight, false));
    ASSERT_TRUE(connect());
    platform::X11Keyboard keys(*x);

    // Folders of its own, so that no other test's note or settings meet this one's.
    pelko::testing::TempDir dir;
    pelko::testing::ScopedEnv data("XDG_DATA_HOME", (dir / "data").c_str());
    pelko::testing::ScopedEnv config("XDG_CONFIG_HOME", (dir / "config").c_str());
    ASSERT_TRUE(keepsOnly({"notes"}));
    const auto note = platform::paths::applicationSupport() / "Notes.txt";
    ASSERT_TRUE(platform::writeFileAtomically(note, "Milk"));
    auto stored = [&] { return platform::readFile(note).value_or("(none)"); };

    // Killed while its save is pending: the file holds the note before or after, never a part.
    auto first = startAndClickIntoTheNote(keys, options());
    ASSERT_TRUE(first);
    EXPECT_TRUE(typeAndSee(keys, " and eggs"));
    ::kill(first->pid(), SIGKILL);
    ASSERT_TRUE(waitFor([&] { return !first->isRunning(); }));
    const std::string before = stored();
    EXPECT_TRUE(before == "Milk" || before == "Milk and eggs") << before;

    // The next run types on after what was kept, and saves half a second after the typing.
    auto second = startAndClickIntoTheNote(keys, options());
    ASSERT_TRUE(second);
    type(keys, " and tea");
    EXPECT_TRUE(waitFor([&] { return stored() == before + " and tea"; })) << stored();
    driver->writeScreenshot(platform::paths::temporary() / "pelko-program-note.png");

    // Told to end (SIGTERM) while a save is pending, it saves it, and ends as Quit does.
    std::optional<int> exit;
    second->onExit = [&](int status) { exit = status; };
    EXPECT_TRUE(typeAndSee(keys, " now"));
    second->terminate();
    ASSERT_TRUE(waitFor([&] { return exit.has_value(); }));
    EXPECT_EQ(*exit, 0);
    EXPECT_EQ(stored(), before + " and tea now");
}

// A SIGTERM (a logout, a service manager's stop) ends the run as Quit does: the warmed screen
// gets its first ramp back, and nothing is left for the next start to put right.
TEST_F(ProgramTest, ATermEndsTheRunAsQuitDoesAndTheWarmedScreenGetsItsRampBack) {
    ASSERT_TRUE(startDesktop(1512, 982, false));
    x = platform::X11Connection::open(loop, display->name().c_str());
    ASSERT_TRUE(x);
    platform::XRandrGamma ramps(*x);
    auto crtcs = ramps.active();
    ASSERT_EQ(crtcs.size(), 1u);
    auto first = ramps.read(crtcs[0]);
    ASSERT_TRUE(first);
    const auto straight = platform::identityTable(first->size());  // Xvfb starts all zero
    ASSERT_TRUE(ramps.write(crtcs[0], straight));

    // The warm add-on on, in the middle of its evening: two hours either side of now.
    pelko::testing::TempDir home;
    const int now = int(std::time(nullptr) / 60 % 1440);
    {
        platform::Defaults defaults(platform::Defaults::standardSuiteName(), home / "config" / "pelko", &loop);
        defaults.set("addOns", platform::PropertyValue::stringArray({"warm"}));
        defaults.set("warmFrom", int64_t((now + 1320) % 1440));
        defaults.set("warmUntil", int64_t((now + 120) % 1440));
        ASSERT_TRUE(defaults.flush());
    }
    platform::Process::Options options = this->options();
    options.extraEnvironment.insert({{"TZ", "UTC"},
                                     {"XDG_CONFIG_HOME", (home / "config").string()},
                                     {"XDG_STATE_HOME", (home / "state").string()}});
    auto program = platform::Process::start(loop, PELKO_PROGRAM, {}, options, &error);
    ASSERT_TRUE(program) << error;
    std::optional<int> exit;
    program->onExit = [&](int status) { exit = status; };
    auto blue = [&] {
        auto t = ramps.read(crtcs[0]);
        return t ? t->blue.back() : -1.f;
    };
    ASSERT_TRUE(waitFor([&] { return blue() > 0 && blue() < 0.6f; })) << blue();  // 0.55's blue is about 0.5
    const auto recovery = home / "state" / "pelko" / "warm-ramps.json";
    EXPECT_TRUE(waitFor([&] { return std::filesystem::exists(recovery); }));

    program->terminate();
    ASSERT_TRUE(waitFor([&] { return exit.has_value(); }));
    EXPECT_EQ(*exit, 0);
    EXPECT_EQ(ramps.read(crtcs[0]), straight);
    EXPECT_FALSE(std::filesystem::exists(recovery));
}

// The X server ends under the running program (a logout, a crash): the program ends as on a
// SIGTERM, with status 0. The note's pending save is made; the warmed ramps have no server to
// go back to, so their record stays for the next start.
TEST_F(ProgramTest, WhenItsXServerEndsItEndsAsOnATerm) {
    ASSERT_TRUE(startDesktop(screenWidth, screenHeight, false));
    ASSERT_TRUE(connect());
    platform::X11Keyboard keys(*x);
    platform::XRandrGamma ramps(*x);
    auto crtcs = ramps.active();
    ASSERT_EQ(crtcs.size(), 1u);
    auto first = ramps.read(crtcs[0]);
    ASSERT_TRUE(first);
    ASSERT_TRUE(ramps.write(crtcs[0], platform::identityTable(first->size())));  // Xvfb starts all zero

    pelko::testing::TempDir dir;
    pelko::testing::ScopedEnv data("XDG_DATA_HOME", (dir / "data").c_str());
    pelko::testing::ScopedEnv config("XDG_CONFIG_HOME", (dir / "config").c_str());
    pelko::testing::ScopedEnv state("XDG_STATE_HOME", (dir / "state").c_str());
    // The notes, and the warm add-on in the middle of its evening: two hours either side of now.
    ASSERT_TRUE(keepsOnly({"notes", "warm"}));
    {
        const int now = int(std::time(nullptr) / 60 % 1440);
        platform::Defaults defaults(platform::Defaults::standardSuiteName(), std::nullopt, &loop);
        defaults.set("warmFrom", int64_t((now + 1320) % 1440));
        defaults.set("warmUntil", int64_t((now + 120) % 1440));
        ASSERT_TRUE(defaults.flush());
    }
    const auto note = platform::paths::applicationSupport() / "Notes.txt";
    ASSERT_TRUE(platform::writeFileAtomically(note, "Milk"));

    platform::Process::Options options = this->options();
    options.extraEnvironment["TZ"] = "UTC";
    options.pipeError = true;
    auto program = startAndClickIntoTheNote(keys, options);
    ASSERT_TRUE(program);
    std::string said;
    program->onError = [&](std::string_view bytes) { said += bytes; };
    std::optional<int> exit;
    program->onExit = [&](int status) { exit = status; };
    auto blue = [&] {
        auto t = ramps.read(crtcs[0]);
        return t ? t->blue.back() : -1.f;
    };
    ASSERT_TRUE(waitFor([&] { return blue() > 0 && blue() < 0.6f; })) << blue();
    const auto recovery = platform::paths::stateHome() / "pelko" / "warm-ramps.json";
    ASSERT_TRUE(waitFor([&] { return std::filesystem::exists(recovery); }));
    EXPECT_TRUE(typeAndSee(keys, " and eggs"));

    const double lost = loop.now();
    display->stop();
    ASSERT_TRUE(waitFor([&] { return exit.has_value(); })) << "the program outlived its X server";
    std::cout << "the program ended " << loop.now() - lost << " s after its X server\n";
    EXPECT_EQ(*exit, 0);
    EXPECT_NE(said.find("The connection to the X server broke off"), std::string::npos) << said;
    EXPECT_EQ(platform::readFile(note).value_or("(none)"), "Milk and eggs");
    EXPECT_TRUE(std::filesystem::exists(recovery));
}

// Started a second time while it runs (the autostart entry and a start from the menu), the
// program says so and ends at once: one status icon, and the running copy's settings and note
// as they were. A picture mode, with a world of its own, still runs beside it.
TEST_F(ProgramTest, ASecondStartSaysSoAndLeavesTheRunningOneAlone) {
    ASSERT_TRUE(startDesktop(1512, 982, false));
    testing::FakeStatusWatcher watcher(bus->address());
    pelko::testing::TempDir dir;
    pelko::testing::ScopedEnv data("XDG_DATA_HOME", (dir / "data").c_str());
    pelko::testing::ScopedEnv config("XDG_CONFIG_HOME", (dir / "config").c_str());
    pelko::testing::ScopedEnv state("XDG_STATE_HOME", (dir / "state").c_str());
    ASSERT_TRUE(keepsOnly({"notes"}));
    const auto note = platform::paths::applicationSupport() / "Notes.txt";
    ASSERT_TRUE(platform::writeFileAtomically(note, "Milk"));
    const auto suite = platform::paths::preferences() / (platform::Defaults::standardSuiteName() + ".json");

    auto first = platform::Process::start(loop, PELKO_PROGRAM, {}, options(), &error);
    ASSERT_TRUE(first) << error;
    ASSERT_TRUE(waitFor([&] { return !watcher.items().empty() || !first->isRunning(); }));
    ASSERT_TRUE(first->isRunning());
    // The running copy stands still meanwhile (its own later saves are not the second's).
    ASSERT_EQ(::kill(first->pid(), SIGSTOP), 0);
    using Kept = std::pair<std::string, std::filesystem::file_time_type>;
    auto kept = [](const std::filesystem::path& file) {
        std::error_code ec;
        return Kept{platform::readFile(file).value_or("(none)"), std::filesystem::last_write_time(file, ec)};
    };
    const Kept settings = kept(suite), text = kept(note);

    platform::Process::Options options = this->options();
    options.pipeError = true;
    auto second = platform::Process::start(loop, PELKO_PROGRAM, {}, options, &error);
    ASSERT_TRUE(second) << error;
    std::string said;
    second->onError = [&](std::string_view bytes) { said += bytes; };
    std::optional<int> exit;
    second->onExit = [&](int status) { exit = status; };
    ASSERT_TRUE(waitFor([&] { return exit.has_value(); })) << "two copies run";
    EXPECT_EQ(*exit, 0);
    EXPECT_NE(said.find("Pelko is already running\n"), std::string::npos) << said;
    EXPECT_NE(platform::readFile(platform::paths::logs() / "pelko.log").value_or("").find("Pelko is already running"),
              std::string::npos);
    EXPECT_EQ(kept(suite), settings);
    EXPECT_EQ(kept(note), text);
    ::kill(first->pid(), SIGCONT);
    EXPECT_TRUE(first->isRunning());
    EXPECT_EQ(watcher.items().size(), 1u);

    options = this->options();
    options.extraEnvironment["PELKO_GUIDE_SHOTS"] = (dir / "pictures").string();
    auto pictures = platform::Process::start(loop, PELKO_PROGRAM, {}, options, &error);
    ASSERT_TRUE(pictures) << error;
    std::optional<int> drawn;
    pictures->onExit = [&](int status) { drawn = status; };
    ASSERT_TRUE(waitFor([&] { return drawn.has_value(); }));
    EXPECT_EQ(*drawn, 0);
    EXPECT_TRUE(std::filesystem::exists(dir / "pictures" / "guide-1.png"));
    EXPECT_TRUE(first->isRunning());

    std::optional<int> ended;
    first->onExit = [&](int status) { ended = status; };
    first->terminate();
    ASSERT_TRUE(waitFor([&] { return ended.has_value(); }));
    EXPECT_EQ(*ended, 0);
}

// BlueZ and the sound server as a user's machine has them: a headset that connects shows in the
// closed notch with its battery ring and goes when it disconnects; when the headphones' sink
// goes and the server falls back to the built-in speakers, they are muted.
TEST_F(ProgramTest, AHeadsetShowsWithItsBatteryAndItsLeavingSilencesTheSpeakers) {
    ASSERT_TRUE(startDesktop(screenWidth, screenHeight, true));
    pelko::testing::PrivatePulseServer sound{
        loop,
        {"module-null-sink sink_name=speakers sink_properties='device.class=sound device.bus=pci "
         "device.description=Speakers'",
         "module-null-sink sink_name=buds sink_properties='device.class=sound device.bus=bluetooth "
         "device.description=Buds'"}};
    ASSERT_TRUE(sound.isRunning()) << "the private PulseAudio server did not start";
    sound.pactl({"set-default-sink", "buds"});
    sound.pactl({"set-sink-volume", "speakers", "50%"});
    pelko::testing::FakeBlueZ bluez(bus->address());
    bluez.add({"AA:00:00:00:00:01", "Tove's AirPods Pro", pelko::testing::FakeBlueZ::headsetClass, "audio-headset",
               true, false, 82});
    ASSERT_TRUE(connect());
    {
        platform::Defaults defaults(platform::Defaults::standardSuiteName(), std::nullopt, &loop);
        defaults.set("activitiesWithoutNotch", true);
        defaults.set("addOns", platform::PropertyValue::stringArray({"headphones"}));
        ASSERT_TRUE(defaults.flush());
    }
    pelko::testing::TempDir state;  // its own logs, which say when the headset was heard
    pelko::testing::ScopedEnv logs("XDG_STATE_HOME", state.path().c_str());
    const auto airPodsLog = platform::paths::logs() / "airpods.log";
    auto logged = [&](const std::string& words) {
        auto text = platform::readFile(airPodsLog).value_or("");
        int n = 0;
        for (size_t at = 0; (at = text.find(words, at)) != std::string::npos; at += words.size()) ++n;
        return n;
    };
    platform::Process::Options options = this->options();
    auto program = platform::Process::start(loop, PELKO_PROGRAM, {}, options, &error);
    ASSERT_TRUE(program) << error;
    constexpr uint32_t green = 0x30d158;  // the battery ring of a well-charged headset
    auto ring = [&] { return find(*driver, green, 70).count; };
    ASSERT_TRUE(waitFor([&] { return logged("AirPods monitor started") > 0; }));
    EXPECT_EQ(ring(), 0);

    // A headset that connects within the launch grace (which counts from the program's own
    // start) is taken as there at launch, and not shown: it disconnects and connects again
    // until one comes after the grace and shows.
    const std::string headset = "AA:00:00:00:00:01";
    bool shown = false;
    for (const double until = loop.now() + liveLimit; !shown && loop.now() < until;) {
        const int heard = logged("Bluetooth connected: Tove's"), early = logged("at launch: Tove's");
        bluez.setConnected(headset, true);
        ASSERT_TRUE(waitFor([&] { return logged("Bluetooth connected: Tove's") > heard; }))
            << platform::readFile(airPodsLog).value_or("(no log)");
        ASSERT_TRUE(waitFor([&] { return (shown = ring() > 30) || logged("at launch: Tove's") > early; }))
            << platform::readFile(airPodsLog).value_or("(no log)");
        if (shown) break;
        // Taken as disconnected once the program has read it so (after the change's own
        // signal read it once), before the next connection.
        const int read = bluez.reads(headset);
        bluez.setConnected(headset, false);
        ASSERT_TRUE(waitFor([&] { return bluez.reads(headset) > read + 1; }));
    }
    ASSERT_TRUE(shown) << platform::readFile(airPodsLog).value_or("(no log)");
    const double seen = loop.now();
    driver->writeScreenshot(platform::paths::temporary() / "pelko-program-headset.png");
    // It disconnects before the flash (4 s from the connection) would have ended by itself.
    bluez.setConnected(headset, false);
    EXPECT_TRUE(waitFor([&] { return ring() == 0; }));
    EXPECT_LT(loop.now() - seen, 4) << "the ring went with its flash, not with the headset";

    // The headphones' sink goes; the server falls back to the speakers, which are muted.
    auto modules = sound.pactl({"list", "short", "modules"});
    auto line = modules.find("sink_name=buds");
    ASSERT_NE(line, std::string::npos);
    auto start = modules.rfind('\n', line);
    auto index = modules.substr(start == std::string::npos ? 0 : start + 1);
    sound.pactl({"unload-module", index.substr(0, index.find('\t'))});
    EXPECT_TRUE(waitFor([&] { return sound.pactl({"get-sink-mute", "speakers"}).find("yes") != std::string::npos; }));
    driver->writeScreenshot(platform::paths::temporary() / "pelko-program-headphones-gone.png");

    program->terminate();
    EXPECT_TRUE(waitFor([&] { return !program->isRunning(); }));
}

// A new user's first start opens the welcome guide; four clicks through XTest on its main
// button ("Continue" three times, then "Start Using Pelko") finish it: the autostart entry is
// written, the guide is marked as seen and its window goes.
TEST_F(ProgramTest, ANewUsersFirstStartOpensTheGuideAndFinishingItEndsOnboarding) {
    ASSERT_TRUE(startDesktop(screenWidth, screenHeight, true));
    ASSERT_TRUE(connect());
    pelko::testing::TempDir dir;
    pelko::testing::ScopedEnv data("XDG_DATA_HOME", (dir / "data").c_str());
    pelko::testing::ScopedEnv config("XDG_CONFIG_HOME", (dir / "config").c_str());

    platform::Process::Options options;
    options.pipeInput = false;
    options.pipeOutput = false;
    options.extraEnvironment = {{"DISPLAY", display->name()}, {"DBUS_SESSION_BUS_ADDRESS", bus->address()}};
    options.ownProcessGroup = true;
    auto program = platform::Process::start(loop, PELKO_PROGRAM, {}, options, &error);
    ASSERT_TRUE(program) << error;
    constexpr uint32_t accent = 0x0984ff;

    // The guide's window, 640 x 620 points, centred; its main button is the accent's largest patch.
    const int left = (screenWidth - 640) / 2, top = (screenHeight - 620) / 2;
    Found button;
    EXPECT_TRUE(waitFor([&] { return (button = find(*driver, accent, screenHeight)).count > 2000; }));
    driver->writeScreenshot(platform::paths::temporary() / "pelko-program-guide-welcome.png");
    EXPECT_GT(button.y, top + 500);
    EXPECT_LT(button.y, top + 620);
    // Where "Continue" and "Start Using Pelko" both lie (they share the trailing edge).
    const Point main{left + 590.0, screenHeight - (top + 582.0)};
    const auto entry = dir / "config" / "autostart" / "pelko.desktop";
    // The page dots, left in the footer: the lit one's accent moves right with each page.
    auto litDot = [&] { return find(*driver, accent, top + 600, top + 565, left, left + 150).x; };
    for (int page = 0; page < 4; ++page) {
        SCOPED_TRACE(page);
        EXPECT_FALSE(std::filesystem::exists(entry));
        const int lit = litDot();
        driver->moveTo(main);
        driver->click();
        if (page < 3) {
            EXPECT_TRUE(waitFor([&] { return litDot() > lit; })) << lit;
        }
        if (page == 2) driver->writeScreenshot(platform::paths::temporary() / "pelko-program-guide-ready.png");
    }
    EXPECT_TRUE(waitFor([&] { return std::filesystem::exists(entry); }));
    EXPECT_TRUE(waitFor([&] {
        auto text = platform::readFile(dir / "config" / "pelko" / (platform::Defaults::standardSuiteName() + ".json"));
        return text && text->find("\"hasSeenWelcomeGuide\": true") != std::string::npos;
    }));
    EXPECT_TRUE(waitFor([&] { return find(*driver, accent, screenHeight).count < 200; })) << "the guide is still shown";
    driver->writeScreenshot(platform::paths::temporary() / "pelko-program-guide-finished.png");

    program->terminate();
    EXPECT_TRUE(waitFor([&] { return !program->isRunning(); }));
}

// The widest run of dark pixels in a row of the screen's top half: the open notch's width.
int darkWidth(platform::X11Driver& driver) {
    cairo_surface_t* shot = driver.screenshot();
    cairo_surface_flush(shot);
    const int w = cairo_image_surface_get_width(shot), h = cairo_image_surface_get_height(shot);
    int widest = 0;
    for (int y = 0; y < h / 2; ++y) {
        auto* row =
            reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(shot) + y * cairo_image_surface_get_stride(shot));
        int run = 0;
        for (int x = 0; x < w; ++x) {
            const uint32_t p = row[x];
            run = ((p >> 16) & 255) < 0x30 && ((p >> 8) & 255) < 0x30 && (p & 255) < 0x30 ? run + 1 : 0;
            widest = std::max(widest, run);
        }
    }
    cairo_surface_destroy(shot);
    return widest;
}

// The desktop's scale as the program reads it from the settings daemon at start and follows it
// while it runs: on a 2880 × 1800 screen at 2 (1440 points wide) the open notch, the media page's
// 410 points, is 820 pixels wide. The daemon told of 1 (its config rewritten, SIGHUP), the notch
// still open under the pointer redraws at 533 pixels (2880 points enlarge it by 1.3), and back.
TEST_F(ProgramTest, TheOpenNotchIsDrawnAtTheDesktopsScaleAndRedrawsWhenItChanges) {
    if (!pelko::testing::SettingsDaemon::available()) GTEST_SKIP() << "xsettingsd is not installed";
    ASSERT_TRUE(startDesktop(2880, 1800, true));
    ASSERT_TRUE(connect());
    const std::string doubled = "Gdk/WindowScalingFactor 2\nGdk/UnscaledDPI 98304\nXft/DPI 196608\n";
    const std::string unscaled = "Gdk/WindowScalingFactor 1\nGdk/UnscaledDPI 98304\nXft/DPI 98304\n";
    auto daemon = pelko::testing::SettingsDaemon::start(loop, display->name(), doubled, &error);
    ASSERT_TRUE(daemon) << error;
    pelko::testing::TempDir dir;
    pelko::testing::ScopedEnv data("XDG_DATA_HOME", (dir / "data").c_str());
    pelko::testing::ScopedEnv config("XDG_CONFIG_HOME", (dir / "config").c_str());
    {
        platform::Defaults defaults(platform::Defaults::standardSuiteName(), std::nullopt, &loop);
        defaults.set("hasSeenWelcomeGuide", true);
        defaults.set("moments", platform::PropertyValue::stringArray(std::vector<std::string>{}));
        ASSERT_TRUE(defaults.flush());
    }
    platform::Process::Options options = this->options();
    options.extraEnvironment["PELKO_SCALE"] = "";  // the desktop's word, whatever ours says
    auto program = platform::Process::start(loop, PELKO_PROGRAM, {}, options, &error);
    ASSERT_TRUE(program) << error;

    // This side's connection counts in pixels: 20 down the top edge is on the resting handle.
    int width = 0;
    auto opensAt = [&](int wanted) {
        return waitFor([&] {
            driver->moveTo({1440, 1800 - 20});
            width = darkWidth(*driver);
            return std::abs(width - wanted) <= 2;
        });
    };
    EXPECT_TRUE(opensAt(820)) << width;
    EXPECT_NEAR(still([&] { return darkWidth(*driver); }), 820, 2);  // the spring at rest
    driver->writeScreenshot(platform::paths::temporary() / "pelko-program-scale-2.png");
    ASSERT_TRUE(daemon->change(unscaled));
    EXPECT_TRUE(opensAt(533)) << width;
    driver->writeScreenshot(platform::paths::temporary() / "pelko-program-scale-1.png");
    ASSERT_TRUE(daemon->change(doubled));
    EXPECT_TRUE(opensAt(820)) << width;
    EXPECT_TRUE(program->isRunning());

    program->terminate();
    EXPECT_TRUE(waitFor([&] { return !program->isRunning(); }));
}

// Starts the program with one add-on, first among the pages, on a private display and bus
// (the session's and the system's), and opens the notch by hover once `shown` says the page
// is drawn.
struct OnePageRun {
    // Folders of its own, so that no other test's settings meet this one's.
    pelko::testing::TempDir home;
    pelko::testing::ScopedEnv data{"XDG_DATA_HOME", (home / "data").c_str()};
    pelko::testing::ScopedEnv config{"XDG_CONFIG_HOME", (home / "config").c_str()};
    platform::SystemRunLoop loop;
    std::unique_ptr<platform::VirtualDisplay> display;
    explicit OnePageRun(bool activation = true) : bus(loop, activation) {}
    pelko::testing::PrivateBus bus;
    std::unique_ptr<platform::X11Connection> x;
    std::unique_ptr<platform::X11Driver> driver;
    std::unique_ptr<platform::Process> program;

    bool start(const char* addOn, const std::map<std::string, std::string>& environment = {}) {
        return start(std::vector<std::string>{addOn}, bus.address(), environment);
    }
    // The add-ons in their page order, the program on the given session bus.
    bool start(const std::vector<std::string>& addOns, const std::string& sessionBus,
               const std::map<std::string, std::string>& environment = {}) {
        std::string error;
        display = platform::VirtualDisplay::start({screenWidth, screenHeight, true}, &error);
        if (!display || sessionBus.empty()) return false;
        x = platform::X11Connection::open(loop, display->name().c_str());
        if (!x) return false;
        driver = std::make_unique<platform::X11Driver>(*x);
        if (!driver->waitForCompositor(liveLimit)) return false;
        platform::Defaults defaults(platform::Defaults::standardSuiteName(), std::nullopt, &loop);
        defaults.set("hasSeenWelcomeGuide", true);
        defaults.set("addOns", platform::PropertyValue::stringArray(addOns));
        defaults.set("pageOrder", platform::PropertyValue::stringArray(addOns));
        if (!defaults.flush()) return false;
        platform::Process::Options options = onPrivateDesktop(display->name(), sessionBus);
        options.extraEnvironment.insert(environment.begin(), environment.end());
        program = platform::Process::start(loop, PELKO_PROGRAM, {}, options, &error);
        return program != nullptr;
    }
    bool openUntil(const std::function<bool()>& shown) {
        return loop.runWhileWaiting(
            [&] {
                driver->moveTo({screenWidth / 2.0, screenHeight - 12.0});
                return shown();
            },
            liveLimit);
    }
    ~OnePageRun() {
        if (program) {
            program->terminate();
            loop.runWhileWaiting([&] { return !program->isRunning(); }, liveLimit);
        }
    }
};

// A user with a Bluetooth keyboard running low, a mouse and a headset: the keyboard's and the
// mouse's levels come from UPower, the headset's from BlueZ (as a Bluetooth mouse's would not).
TEST_F(ProgramTest, TheBatteriesPageShowsUPowersAccessoriesAndBlueZsHeadphones) {
    OnePageRun run;
    pelko::testing::FakeUPower upower(run.bus.address(),
                                      {{"keyboard_0", 6, "K380", 18}, {"mouse_0", 5, "MX Anywhere", 64}});
    pelko::testing::FakeBlueZ bluez(run.bus.address());
    using pelko::testing::FakeBlueZ;
    bluez.add({"AA:00:00:00:00:01", "Tove's AirPods Pro", FakeBlueZ::headsetClass, "audio-headset", true, true, 82});
    bluez.add({"AA:00:00:00:00:02", "MX Anywhere", FakeBlueZ::mouseClass, "input-mouse", true, true, 64});
    ASSERT_TRUE(run.start("batteries"));
    constexpr uint32_t green = 0x30d158, red = 0xff453a;  // the rings above 20 % and at 20 % or below
    Found rings, low;
    EXPECT_TRUE(run.openUntil([&] {
        rings = find(*run.driver, green, 300);
        low = find(*run.driver, red, 300);
        return rings.count > 200 && low.count > 50;
    })) << rings.count
        << " green, " << low.count << " red";
    // Three rings: the keyboard's red one, then the mouse's and the headset's green ones.
    EXPECT_TRUE(run.loop.runWhileWaiting(
        [&] {
            rings = find(*run.driver, green, 300);
            low = find(*run.driver, red, 300);
            return rings.count > 3 * low.count / 2 && low.x < rings.x;
        },
        liveLimit))
        << rings.count << " green at " << rings.x << ", " << low.count << " red at " << low.x;
    run.driver->writeScreenshot(platform::paths::temporary() / "pelko-program-batteries.png");
}

// Where the screen shows the colour within the rows: the box around every such pixel.
struct Box {
    int minX = 0, minY = 0, maxX = -1, maxY = -1, count = 0;
    bool operator==(const Box&) const = default;
};
Box boxOf(cairo_surface_t* shot, uint32_t colour, int rows, int tolerance = 12) {
    Box b{screenWidth, rows, -1, -1, 0};
    for (int y = 0; y < rows; ++y) {
        auto* row =
            reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(shot) + y * cairo_image_surface_get_stride(shot));
        for (int x = 0; x < screenWidth; ++x) {
            const uint32_t p = row[x] & 0xffffff;
            const int d = std::abs(int(p >> 16) - int(colour >> 16)) +
                          std::abs(int((p >> 8) & 255) - int((colour >> 8) & 255)) +
                          std::abs(int(p & 255) - int(colour & 255));
            if (d > tolerance) continue;
            ++b.count;
            b.minX = std::min(b.minX, x), b.maxX = std::max(b.maxX, x);
            b.minY = std::min(b.minY, y), b.maxY = std::max(b.maxY, y);
        }
    }
    return b;
}

// The get-ready card of a user who keeps the moments first, with a video call four minutes ahead
// in a calendar folder and a sound server whose default input hears a tone: the meeting's alert
// leads to the card, and after a click on the microphone's Test, the pointer resting on the card,
// the meter lights and the line turns green ("All good").
TEST_F(ProgramTest, TheGetReadyCardsMicrophoneCheckHearsTheDefaultInputWithThePointerStill) {
    pelko::testing::PrivatePulseServer sound{
        loop, {"module-null-sink sink_name=speakers", "module-sine-source source_name=voice frequency=440"}};
    ASSERT_TRUE(sound.isRunning()) << "the private PulseAudio server did not start";
    sound.pactl({"set-default-source", "voice"});
    OnePageRun run;
    const auto folder = run.home / "data" / "calendars" / "work";
    std::filesystem::create_directories(folder);
    const std::time_t start = std::time(nullptr) + 240;
    std::tm utc{};
    gmtime_r(&start, &utc);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%dT%H%M%SZ", &utc);
    ASSERT_TRUE(platform::writeFileAtomically(
        folder / "review.ics",
        std::string("BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Other//EN\r\nBEGIN:VEVENT\r\nUID:review\r\n") +
            "SUMMARY:Design review\r\nDTSTART:" + stamp +
            "\r\nDURATION:PT30M\r\nLOCATION:https://meet.google.com/abc-defg-hij\r\nEND:VEVENT\r\n"
            "END:VCALENDAR\r\n"));
    ASSERT_TRUE(run.start("moments"));
    auto shot = [&] { return run.driver->screenshot(); };
    // A meeting this close raises its alert first, and no hover opens the notch while an alert
    // shows: its Get Ready, beside the blue Join, opens the card.
    constexpr uint32_t blue = 0x0a84ff;
    Box alertJoin;
    ASSERT_TRUE(run.loop.runWhileWaiting(
        [&] {
            cairo_surface_t* s = shot();
            alertJoin = boxOf(s, blue, 200);
            cairo_surface_destroy(s);
            return alertJoin.count > 300;
        },
        liveLimit))
        << "no meeting alert";
    alertJoin = pelko::still(run.loop, [&] {
        cairo_surface_t* s = shot();
        Box b = boxOf(s, blue, 200);
        cairo_surface_destroy(s);
        return b;
    });  // the widened notch at rest
    run.driver->moveTo({alertJoin.maxX + 55.0, screenHeight - (alertJoin.minY + alertJoin.maxY) / 2.0});
    run.driver->click();
    // The card's Join button is the wide green capsule at its foot.
    constexpr uint32_t green = 0x30d158;
    Box join;
    EXPECT_TRUE(run.openUntil([&] {
        cairo_surface_t* s = shot();
        join = boxOf(s, green, 300);
        cairo_surface_destroy(s);
        return join.count > 2000;
    })) << join.count;
    join = pelko::still(run.loop, [&] {
        cairo_surface_t* s = shot();
        Box b = boxOf(s, green, 300);
        cairo_surface_destroy(s);
        return b;
    });  // the body's spring at rest
    // The microphone's row is the first of the card's rows (white at 8 % on black) below the tabs.
    cairo_surface_t* before = shot();
    int rowTop = -1, rowBottom = -1;
    for (int y = 40; y < join.minY && rowBottom < 0; ++y) {
        const uint32_t p = reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(before) +
                                                       y * cairo_image_surface_get_stride(before))[join.minX + 5] &
                           0xffffff;
        const bool row = p == 0x141414;
        if (row && rowTop < 0) rowTop = y;
        if (!row && rowTop >= 0) rowBottom = y;
    }
    cairo_surface_destroy(before);
    ASSERT_GT(rowBottom, rowTop) << "no row above the Join button";
    const double middle = (rowTop + rowBottom) / 2.0;
    // Green on the microphone's row: the lit bars of the meter and the symbol once heard.
    auto greenOnTheRow = [&] {
        cairo_surface_t* s = shot();
        int count = 0;
        for (int y = rowTop; y < rowBottom; ++y) {
            auto* line =
                reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(s) + y * cairo_image_surface_get_stride(s));
            for (int x = join.minX; x <= join.maxX; ++x) {
                const uint32_t p = line[x] & 0xffffff;
                count += ((p >> 8) & 255) > 150 && (p >> 16) < 110 && (p & 255) < 140;
            }
        }
        cairo_surface_destroy(s);
        return count;
    };
    EXPECT_LT(greenOnTheRow(), 10) << "the row starts without green";
    // Test stands at the row's trailing end.
    run.driver->moveTo({double(join.maxX) - 40, screenHeight - middle});
    run.driver->click();
    int lit = 0;
    EXPECT_TRUE(run.loop.runWhileWaiting([&] { return (lit = greenOnTheRow()) > 60; }, liveLimit)) << lit;
    run.driver->writeScreenshot(platform::paths::temporary() / "pelko-program-microphone-check.png");
}

// A list another program keeps: its open to-do shows, the done one does not, and one that the
// other program adds while the page is open shows too.
TEST_F(ProgramTest, TheRemindersPageShowsTheListsToDosAndAnOutsideAddition) {
    pelko::testing::TempDir lists;
    const auto list = lists / "errands";
    std::filesystem::create_directories(list);
    ASSERT_TRUE(platform::writeFileAtomically(list / "color", "#30D158"));
    auto todo = [](const std::string& uid, const std::string& title, const std::string& status) {
        return "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Other//EN\r\nBEGIN:VTODO\r\nUID:" + uid +
               "\r\nSUMMARY:" + title + "\r\nSTATUS:" + status + "\r\nDUE;VALUE=DATE:20200101\r\nEND:VTODO\r\n" +
               "END:VCALENDAR\r\n";
    };
    ASSERT_TRUE(platform::writeFileAtomically(list / "milk.ics", todo("milk", "Buy milk", "NEEDS-ACTION")));
    ASSERT_TRUE(platform::writeFileAtomically(list / "done.ics", todo("done", "Post the card", "COMPLETED")));
    OnePageRun run;
    ASSERT_TRUE(run.start("reminders", {{"PELKO_REMINDERS", lists.path().string()}}));
    // The titles are the white below the tabs and above the new-reminder field.
    auto titles = [&] { return find(*run.driver, 0xffffff, 200, 70).count; };
    int one = 0;
    EXPECT_TRUE(run.openUntil([&] { return (one = titles()) > 40; })) << one;
    one = pelko::still(run.loop, titles);  // the body's spring at rest
    run.driver->writeScreenshot(platform::paths::temporary() / "pelko-program-reminders.png");

    ASSERT_TRUE(platform::writeFileAtomically(list / "call.ics", todo("call", "Call Ann", "NEEDS-ACTION")));
    EXPECT_TRUE(run.loop.runWhileWaiting(
        [&] {
            run.driver->moveTo({screenWidth / 2.0, screenHeight - 40.0});
            return titles() > one + 10;
        },
        liveLimit))
        << one;
    run.driver->writeScreenshot(platform::paths::temporary() / "pelko-program-reminders-added.png");
}

// iCalendar times and items for the desktop's calendar service.
std::string utcStamp(Date moment) {
    auto c = platform::TimeZone::utc().civil(moment);
    char text[32];
    std::snprintf(text, sizeof text, "%04d%02d%02dT%02d%02d%02dZ", c.year, c.month, c.day, c.hour, c.minute,
                  int(c.second));
    return text;
}
std::string edsEvent(const std::string& uid, const std::string& title, Date start, double seconds,
                     const std::string& more = "") {
    return "BEGIN:VEVENT\r\nUID:" + uid + "\r\nDTSTAMP:20260101T000000Z\r\nDTSTART:" + utcStamp(start) +
           "\r\nDTEND:" + utcStamp(start + seconds) + "\r\nSUMMARY:" + title + "\r\n" + more + "END:VEVENT\r\n";
}

// A new user with neither the desktop's calendar service on the bus nor a calendar folder: the
// calendar page says where calendars are read from, and after "Allow" (the service answers with
// none) its button is the one that opens the desktop's calendar program, with the line kept.
TEST_F(ProgramTest, WithNoCalendarAnywhereTheCalendarPageSaysWhereCalendarsComeFrom) {
    OnePageRun run(false);  // a bus that starts no calendar service
    ASSERT_TRUE(run.start("calendar"));
    constexpr uint32_t orange = 0xff9f0a;  // the page's button
    Found button;
    ASSERT_TRUE(run.openUntil([&] { return (button = find(*run.driver, orange, 300, 30)).count > 100; }));
    button = pelko::still(run.loop, [&] { return find(*run.driver, orange, 300, 30); });  // the spring at rest
    run.driver->writeScreenshot(platform::paths::temporary() / "pelko-no-calendar.png");
    run.driver->moveTo({button.x + 8.0, screenHeight - (button.y + 6.0)});
    run.driver->click();
    // The click's pressed look gone and the screen at rest again, the page keeps its button.
    run.driver->moveTo({screenWidth / 2.0, screenHeight - 40.0});
    const Found asked = pelko::still(run.loop, [&] { return find(*run.driver, orange, 300, 30); });
    EXPECT_GT(asked.count, 100);
    EXPECT_TRUE(run.program->isRunning());
    run.driver->writeScreenshot(platform::paths::temporary() / "pelko-no-calendar-asked.png");
}

// A new user whose calendars are in the desktop's calendar service and who has no calendar
// folder: a meeting with a video link four minutes ahead in Personal alerts in the closed notch,
// and its "Get Ready" opens the moments page on the get-ready card; the calendar page lists the
// day's events in their calendars' colours.
TEST_F(ProgramTest, AMeetingInTheDesktopsCalendarAlertsAndShowsOnTheCalendarAndMomentsPages) {
    auto& eds = pelko::testing::PrivateEds::shared();
    ASSERT_TRUE(eds.isRunning());
    constexpr uint32_t personal = 0xbecedd, work = 0x30d158;  // Personal's own colour, and Work's
    ASSERT_TRUE(eds.addCalendar("work", "Work", "#30D158"));
    auto shot = [](OnePageRun& run, const std::string& name) {
        run.driver->writeScreenshot(platform::paths::temporary() / ("pelko-eds-" + name + ".png"));
    };
    Date now = std::floor(double(std::time(nullptr)));
    auto events = [&](double meetingIn) {
        eds.clear("system-calendar");
        eds.clear("work");
        return eds.put("system-calendar", edsEvent("review", "Design review", now + meetingIn, 1800,
                                                   "LOCATION:https://zoom.us/j/987654321\r\n")) &&
               eds.put("work", edsEvent("lunch", "Lunch with Ann", now + 3 * 3600, 3600));
    };
    {
        ASSERT_TRUE(events(240));
        OnePageRun run;
        ASSERT_TRUE(run.start(std::vector<std::string>{"moments", "calendar"}, eds.address()));
        // The alert widens the closed notch with the title and Join in the calendar's colour.
        Found join;
        EXPECT_TRUE(
            run.loop.runWhileWaiting([&] { return (join = find(*run.driver, personal, 120)).count > 200; }, liveLimit));
        join = pelko::still(run.loop, [&] { return find(*run.driver, personal, 120); });  // the widened notch at rest
        shot(run, "alert");
        // "Get Ready" sits to the right of Join.
        run.driver->moveTo({join.x + 100.0, screenHeight - (join.y + 14.0)});
        run.driver->click();
        // The card's wide green Join below the tabs, once the moments' next look (every 5 s) has
        // the meeting.
        constexpr uint32_t joinGreen = 0x30d158;
        EXPECT_TRUE(
            run.loop.runWhileWaiting([&] { return find(*run.driver, joinGreen, 300, 60).count > 2000; }, liveLimit));
        pelko::still(run.loop, [&] { return find(*run.driver, joinGreen, 300, 60); });  // the spring at rest
        shot(run, "get-ready");
    }
    {
        ASSERT_TRUE(events(900));  // not yet alerted
        OnePageRun run;
        // The calendar alone: with the moments on, a moment of the hour (the morning's, the
        // wind-down's) would open the notch on the moments page, whose rows are green too.
        ASSERT_TRUE(run.start(std::vector<std::string>{"calendar"}, eds.address()));
        EXPECT_TRUE(run.openUntil([&] {
            return find(*run.driver, work, 300, 30).count > 20 && find(*run.driver, personal, 300, 30).count > 20;
        }));
        pelko::still(run.loop, [&] { return find(*run.driver, work, 300, 30); });  // the spring at rest
        shot(run, "calendar");
    }
}

}  // namespace
}  // namespace pelko

namespace pelko {
namespace {

// The glass preview on a 1920 × 1080 screen: four floating windows at their places and the
// settings window beside them, listed with their X window ids 2.5 s in; the run ends with
// status 0 by itself 10.5 s in.
TEST_F(ProgramTest, TheGlassPreviewListsItsWindowsAndEndsByItself) {
    ASSERT_TRUE(startDesktop(1920, 1080, false));
    testing::TempDir dir;
    const auto list = dir / "windows.txt";

    platform::Process::Options options = this->options();
    options.extraEnvironment["PELKO_GLASS_PREVIEW"] = list.string();
    auto pelko = platform::Process::start(loop, PELKO_PROGRAM, {}, options, &error);
    ASSERT_TRUE(pelko) << error;
    std::optional<int> exit;
    pelko->onExit = [&](int status) { exit = status; };
    const double started = loop.now();

    ASSERT_TRUE(waitFor([&] { return std::filesystem::exists(list) || exit; }));
    ASSERT_FALSE(exit) << "the preview ended before its list";
    EXPECT_GE(loop.now() - started, 2.4);
    const std::string text = platform::readFile(list).value_or("");
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(text.back(), '\n');

    x = platform::X11Connection::open(loop, display->name().c_str());
    ASSERT_TRUE(x);
    struct Expected {
        const char* name;
        int x, y, width, height;  // pixels from the screen's top left
    };
    const Expected expected[] = {{"notch-player", 40, 1080 - 800, 900, 300},
                                 {"notch-alert", 40, 1080 - 470, 900, 220},
                                 {"desktop-player", 960, 1080 - 820, 900, 320},
                                 {"lock-screen", 960, 1080 - 600, 960, 600},
                                 {"settings", -1, -1, 860, 640}};
    std::istringstream lines(text);
    std::string name;
    uint32_t id = 0;
    size_t row = 0;
    while (lines >> name >> id) {
        ASSERT_LT(row, std::size(expected)) << text;
        SCOPED_TRACE(name);
        EXPECT_EQ(name, expected[row].name);
        auto* geometry = xcb_get_geometry_reply(x->raw(), xcb_get_geometry(x->raw(), id), nullptr);
        ASSERT_TRUE(geometry) << "no window " << id;
        EXPECT_EQ(geometry->width, expected[row].width);
        EXPECT_EQ(geometry->height, expected[row].height);
        if (expected[row].x >= 0) {
            EXPECT_EQ(geometry->x, expected[row].x);
            EXPECT_EQ(geometry->y, expected[row].y);
        }
        free(geometry);
        ++row;
    }
    EXPECT_EQ(row, std::size(expected)) << text;

    ASSERT_TRUE(waitFor([&] { return exit.has_value(); }));
    EXPECT_EQ(*exit, 0);
    // It ends by itself after its 10.5 s, whatever a slow (sanitized, loaded) run adds.
    EXPECT_GE(loop.now() - started, 10.0);
}

}  // namespace
}  // namespace pelko

namespace pelko {
namespace {

// The processes whose environment holds `entry` ("NAME=value"), by pid, with their names and
// command lines.
struct Marked {
    pid_t pid;
    std::string name, command;
};
std::vector<Marked> processesWith(const std::string& entry) {
    std::vector<Marked> found;
    std::error_code ec;
    for (auto it = std::filesystem::directory_iterator("/proc", ec); !ec && it != std::filesystem::directory_iterator();
         it.increment(ec)) {
        const std::string number = it->path().filename().string();
        if (number.empty() || number.find_first_not_of("0123456789") != std::string::npos) continue;
        const std::string environment = '\0' + platform::readFile(it->path() / "environ").value_or("");
        if (environment.find('\0' + entry + '\0') == std::string::npos) continue;
        std::string name = platform::readFile(it->path() / "comm").value_or("?");
        if (!name.empty() && name.back() == '\n') name.pop_back();
        std::string command = platform::readFile(it->path() / "cmdline").value_or("");
        std::replace(command.begin(), command.end(), '\0', ' ');
        found.push_back({pid_t(std::stol(number)), name, command});
    }
    return found;
}

// A program test killed midway (as a timeout kills it) leaves nothing running: not its X
// server, compositor, session bus, sound server or player, not the program nor its helper.
TEST(KilledLiveTest, AProgramTestKilledMidwayLeavesNoProcessBehind) {
    if (!platform::VirtualDisplay::available() || !pelko::testing::PrivatePulseServer::available())
        GTEST_SKIP() << "no Xvfb or no PulseAudio here";
    platform::SystemRunLoop loop;
    pelko::testing::TempDir dir;
    const std::string mark = "PELKO_KILLED_TEST=" + dir.path().string();
    platform::Process::Options options;
    options.pipeInput = false;
    options.pipeError = true;  // the victim's report is not ours
    options.extraEnvironment = {{"PELKO_KILLED_TEST", dir.path().string()}, {"TMPDIR", dir.path().string()}};
    std::error_code ec;
    const auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
    ASSERT_FALSE(ec);
    auto victim = platform::Process::start(
        loop, self, {"--gtest_filter=ProgramTest.APlayingMprisPlayerShowsInTheNotchAndItsControlsReachThePlayer"},
        options);
    ASSERT_TRUE(victim);

    // Midway: the program runs, with its now-playing helper.
    auto has = [](const std::vector<Marked>& processes, const std::string& words) {
        return std::any_of(processes.begin(), processes.end(),
                           [&](const Marked& p) { return p.command.find(words) != std::string::npos; });
    };
    std::vector<Marked> running;
    const bool midway = loop.runWhileWaiting(
        [&] {
            running = processesWith(mark);
            return has(running, PELKO_PROGRAM) && has(running, "libPelkoMedia.so");
        },
        liveLimit);
    ::kill(victim->pid(), SIGKILL);
    ASSERT_TRUE(loop.runWhileWaiting([&] { return !victim->isRunning(); }, liveLimit));
    std::vector<Marked> left;
    const bool clean = loop.runWhileWaiting([&] { return (left = processesWith(mark)).empty(); }, liveLimit);
    std::string names;
    for (const auto& p : left) {
        names += " " + p.name + " (" + std::to_string(p.pid) + ")";
        ::kill(p.pid, SIGKILL);  // this test's own leftovers go too
    }
    std::string before;
    for (const auto& p : running) before += " " + p.name;
    EXPECT_TRUE(midway) << "killed before the program and its helper ran; running:" << before;
    EXPECT_TRUE(clean) << "left running:" << names;
}

}  // namespace
}  // namespace pelko
