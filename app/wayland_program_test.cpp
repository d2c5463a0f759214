// The program as a user starts it on Wayland desktops, on a private session bus. On sway
// (headless, with Xwayland) it runs in its Wayland form: gliding onto the notch opens it and a
// quick move away closes it, a native window under the closed notch gets every click outside
// the hover strip, a tab's menu closes on a press outside it, the notes page takes typing (and
// pastes and copies through the desktop's clipboard), a file dragged onto the notch opens it and
// goes into the tray, and the status icon opens the settings window. On mutter (GNOME's compositor, no layer shell) it
// runs in its X form under Xwayland, with a stand-in for the desktop's bar: gliding up to the
// top centre opens the notch through the strip below the bar, a quick move out closes it, a
// press on a Wayland window closes a menu, and clicks outside the strip and the open notch
// reach the window under them. Input goes through a virtual pointer (sway) and mutter's
// RemoteDesktop interface, as a device's would.
#include <cairo.h>
#include <gtest/gtest.h>
#include <linux/input-event-codes.h>
#include <xcb/shape.h>
#include <xcb/xcb.h>

#include <optional>

#include "app/notch_controller.h"
#include "app/notch_root_view.h"
#include "app/notch_view_model_test_support.h"
#include "media/lock_watch.h"
#include "media/screen_power.h"
#include "platform/defaults.h"
#include "platform/files.h"
#include "platform/url_text.h"
#include "platform/paths.h"
#include "platform/process.h"
#include "platform/session_lock.h"
#include "platform/testing/fake_portal.h"
#include "platform/testing/fake_status_watcher.h"
#include "platform/testing/private_bus.h"
#include "platform/testing/test_env.h"
#include "platform/wayland/testing/compositor.h"
#include "platform/wayland/testing/mutter_input.h"
#include "platform/wayland/testing/wayland_driver.h"
#include "platform/x11/testing/x11_driver.h"
#include "platform/x11/x11_connection.h"

namespace pelko {
namespace {

using testing::TestCompositor;

constexpr double screenWidth = 1920, screenHeight = 1080;
constexpr double barHeight = 32;  // the stand-in bar under mutter
constexpr uint32_t grey = 0x808080;  // the tests' own window under everything

// Where the open notch lays out the element with this label, in global points, on the screen
// the desktop has: laid out by the notch's own code, in this process, on memory windows, with
// the settings the program is given (the notes alone).
class NotchPlaces : public testing::NotchTestEnvironment {
public:
    void TestBody() override {}
    std::optional<Point> find(Rect visibleFrame, const std::string& label) {
        platform::MemoryWindowSystem windows;
        platform::MemoryGlobalInput input{loop};
        platform::MemoryScreens screens;
        platform::ScreenInfo screen;
        screen.frame = Rect(0, 0, screenWidth, screenHeight);
        screen.visibleFrame = visibleFrame;
        screens.list = {screen};
        ScreenPower power;
        platform::MemorySessionLock session;
        LockWatch watch(loop, session, LockWatch::Copy::test);
        platform::WindowSystem::setShared(&windows);
        platform::GlobalInput::setShared(&input);
        platform::ScreensService::setShared(&screens);
        ScreenPower::setShared(&power);
        LockWatch::setShared(&watch);
        NotchHostingView::setRootView(
            [](NotchViewModel& vm) { return NotchRootView::body(vm, platform::RunLoop::main().now()); });
        Settings::shared().activitiesWithoutNotch = true;
        Settings::shared().addOns = std::set<AddOn>{AddOn::notes};
        Settings::shared().pageOrder = std::vector<NotchPage>{NotchPage::notes};
        std::optional<Point> out;
        {
            NotchController notch;
            input.moveTo({screenWidth / 2, screenHeight - 2});
            notch.open();
            loop.advance(1.5);
            auto* panel = windows.panels().front();
            cairo_surface_t* image = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, int(panel->frame().width()),
                                                                int(panel->frame().height()));
            cairo_t* cr = cairo_create(image);
            panel->paintInto(cr);
            cairo_destroy(cr);
            cairo_surface_destroy(image);
            for (const auto& e : notch.hostingView().host().accessibilityElements())
                if (e.label == label)
                    out = Point{panel->frame().minX() + e.frame.midX(), panel->frame().maxY() - e.frame.midY()};
        }
        NotchHostingView::setRootView(nullptr);
        LockWatch::setShared(nullptr);
        ScreenPower::setShared(nullptr);
        platform::ScreensService::setShared(nullptr);
        platform::GlobalInput::setShared(nullptr);
        platform::WindowSystem::setShared(nullptr);
        return out;
    }
};

// The open notch covers the grey a hundred points below the top; the closed one lets it through.
bool showsOpen(testing::WaylandDriver& driver) {
    return driver.pixel({screenWidth / 2, screenHeight - 100}) != grey;
}

class WaylandProgramTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A user who has met the program and keeps only the notes, first among the pages, in
        // folders of this test's own.
        data_.emplace("XDG_DATA_HOME", (dir_ / "data").c_str());
        config_.emplace("XDG_CONFIG_HOME", (dir_ / "config").c_str());
        platform::Defaults defaults(platform::Defaults::standardSuiteName(), std::nullopt, &loop);
        defaults.set("hasSeenWelcomeGuide", true);
        defaults.set("activitiesWithoutNotch", true);
        defaults.set("addOns", platform::PropertyValue::stringArray(addOns_));
        defaults.set("pageOrder", platform::PropertyValue::stringArray(addOns_));
        ASSERT_TRUE(defaults.flush());
        bus_.emplace(loop);
        ASSERT_FALSE(bus_->address().empty()) << "dbus-daemon did not start";
    }
    void TearDown() override {
        if (program) {
            program->terminate();
            loop.runWhileWaiting([&] { return !program->isRunning(); }, 10);
            program.reset();
        }
        x.reset();
        driver.reset();
        compositor.reset();
    }
    // Starts the compositor, or says why the test cannot run.
    bool startCompositor(TestCompositor::Kind kind, TestCompositor::Options options = {}) {
        if (!TestCompositor::available(kind)) {
            why_ = kind == TestCompositor::Kind::sway ? "sway, Xwayland, xhost or setpriv is not installed"
                                                      : "mutter or Xwayland is not installed";
            return false;
        }
        options.sessionBus = bus_->address();
        compositor = TestCompositor::start(kind, options, &why_);
        if (!compositor) return false;
        driver = std::make_unique<testing::WaylandDriver>(loop, compositor->waylandDisplay(),
                                                          Size{screenWidth * options.outputs, screenHeight});
        return true;
    }
    // Starts the program on this desktop and waits for its word on which form runs.
    ::testing::AssertionResult startProgram(const std::string& form) {
        platform::Process::Options options;
        options.pipeInput = false;
        options.pipeOutput = false;
        options.pipeError = true;
        options.ownProcessGroup = true;  // with its helpers
        options.extraEnvironment = compositor->environment();
        options.extraEnvironment["DBUS_SESSION_BUS_ADDRESS"] = bus_->address();
        options.extraEnvironment["DBUS_SYSTEM_BUS_ADDRESS"] = bus_->address();
        // Every request and event in the log: a protocol error the compositor names fails the test.
        options.extraEnvironment["WAYLAND_DEBUG"] = "1";
        std::string error;
        program = platform::Process::start(loop, PELKO_PROGRAM, {}, options, &error);
        if (!program) return ::testing::AssertionFailure() << error;
        program->onError = [this](std::string_view text) {
            log += text;
            if (text.find("wl_display@1.error(") != std::string_view::npos) protocolError = true;
        };
        auto said = [&] { return log.find("pelko: The notch runs in its " + form) != std::string::npos; };
        if (!loop.runWhileWaiting([&] { return said() || !program->isRunning(); }, 15))
            return ::testing::AssertionFailure() << "no word on the form; the log:\n" << log.substr(0, 4000);
        if (!program->isRunning()) return ::testing::AssertionFailure() << "it ended; the log:\n" << log.substr(0, 4000);
        settle(1);
        return ::testing::AssertionSuccess();
    }
    bool waitFor(const std::function<bool()>& done, double seconds = 8) {
        return loop.runWhileWaiting(done, seconds);
    }
    void settle(double seconds) {
        loop.runWhileWaiting([] { return false; }, seconds);
    }
    std::string received() const {
        std::string out;
        for (const auto& r : driver->received())
            out += r.kind + " " + std::to_string(int(r.global.x)) + "," + std::to_string(int(r.global.y)) + "; ";
        return out;
    }
    // On sway: opens the notch by gliding onto it, clicks into the note (the notes are its only
    // page) and types with a virtual keyboard.
    ::testing::AssertionResult typeIntoTheNote(const std::string& text) {
        driver->glide({screenWidth / 2, screenHeight / 2}, {screenWidth / 2, screenHeight - 1});
        if (!waitFor([&] { return showsOpen(*driver); })) return ::testing::AssertionFailure() << "the notch did not open";
        settle(0.8);  // the body's spring settles
        driver->moveTo({screenWidth / 2, screenHeight - 120});
        driver->click();
        settle(0.3);
        if (!driver->type(text)) return ::testing::AssertionFailure() << "wtype failed";
        return ::testing::AssertionSuccess();
    }
    // One of the desktop's own programs (wl-copy, wl-paste), ended with the test at the latest.
    std::unique_ptr<platform::Process> client(const std::string& program, const std::vector<std::string>& arguments) {
        platform::Process::Options options;
        options.pipeInput = false;
        options.extraEnvironment = compositor->environment();
        return platform::Process::start(loop, platform::findProgram(program), arguments, options);
    }
    bool underGot(const std::string& kind, Point near) {
        driver->roundtrip();
        for (const auto& r : driver->received())
            if (r.kind == kind && std::abs(r.global.x - near.x) <= 1 && std::abs(r.global.y - near.y) <= 1) return true;
        return false;
    }

    std::vector<std::string> addOns_{"notes"};  // and the pages, in this order
    testing::TempDir dir_;
    std::optional<testing::ScopedEnv> data_, config_, path_;
    std::optional<testing::PrivateBus> bus_;
    platform::SystemRunLoop loop;
    std::unique_ptr<TestCompositor> compositor;
    std::unique_ptr<testing::WaylandDriver> driver;
    std::unique_ptr<platform::X11Connection> x;
    std::unique_ptr<platform::Process> program;
    std::string log, why_;
    bool protocolError = false;
};

// sway


TEST_F(WaylandProgramTest, OnSwayTheNotchOpensOnAGlideClosesOnAQuickMoveAndTheWindowUnderGetsTheRest) {
    if (!startCompositor(TestCompositor::Kind::sway)) GTEST_SKIP() << "sway cannot run here: " << why_;
    ASSERT_TRUE(driver->canPoint());
    ASSERT_TRUE(driver->showUnder());
    ASSERT_TRUE(startProgram("Wayland form"));
    EXPECT_FALSE(showsOpen(*driver));

    driver->glide({screenWidth / 2, screenHeight / 2}, {screenWidth / 2, screenHeight - 1});
    ASSERT_TRUE(waitFor([&] { return showsOpen(*driver); })) << "the notch did not open";
    // Away in one quick move: the compositor's leave is all there is to hear.
    driver->moveTo({300, 300});
    ASSERT_TRUE(waitFor([&] { return !showsOpen(*driver); })) << "the notch did not close";

    // Beside the closed notch's region (the resting handle grown by 12) and below it the window
    // under the notch gets motion and clicks.
    for (Point p : {Point{screenWidth / 2 - 200, screenHeight - 2}, Point{screenWidth / 2, screenHeight - 50},
                    Point{screenWidth / 2 + 300, screenHeight - 200}}) {
        driver->clearReceived();
        driver->moveTo(p);
        driver->click();
        EXPECT_TRUE(waitFor([&] { return underGot("motion", p) || underGot("enter", p); })) << p.x << ", " << p.y;
        EXPECT_TRUE(waitFor([&] { return underGot("press", p) && underGot("release", p); })) << p.x << ", " << p.y;
    }
    // On the strip the press is the notch's.
    driver->clearReceived();
    const Point strip{screenWidth / 2, screenHeight - 1};
    driver->moveTo(strip);
    driver->click();
    settle(0.3);
    EXPECT_FALSE(underGot("press", strip));
    EXPECT_FALSE(protocolError) << log.substr(std::min(log.find("wl_display@1.error("), log.size()), 400);
}

// A user who keeps the file tray too.
class WaylandTrayProgramTest : public WaylandProgramTest {
protected:
    WaylandTrayProgramTest() { addOns_ = {"notes", "tray"}; }
};

// A file dragged from a native window onto the closed notch: the notch opens as the drag
// reaches it, and the file let go over it is in the tray.
TEST_F(WaylandTrayProgramTest, OnSwayAFileDraggedOntoTheNotchOpensItAndGoesIntoTheTray) {
    if (!startCompositor(TestCompositor::Kind::sway)) GTEST_SKIP() << "sway cannot run here: " << why_;
    ASSERT_TRUE(driver->canPoint());
    ASSERT_TRUE(driver->showUnder());
    ASSERT_TRUE(startProgram("Wayland form"));
    const auto file = dir_ / "report.txt";
    ASSERT_TRUE(platform::writeFileAtomically(file, "figures"));

    const Point from{screenWidth / 2, screenHeight / 2};
    driver->moveTo(from);
    driver->press();
    ASSERT_TRUE(waitFor([&] { return underGot("press", from); }));
    if (!driver->startDrag(platform::fileURL(file.string()) + "\r\n")) GTEST_SKIP() << "sway offers no data devices";
    driver->glide(from, {screenWidth / 2, screenHeight - 1});
    ASSERT_TRUE(waitFor([&] { return showsOpen(*driver); })) << "the notch did not open for the drag";
    driver->glide({screenWidth / 2, screenHeight - 1}, {screenWidth / 2, screenHeight - 100}, 6);
    settle(0.3);
    driver->release();
    EXPECT_TRUE(waitFor([&] { return driver->dragEnd() == "finished"; })) << "the drop was " << driver->dragEnd();
    auto inTray = [&] {
        platform::Defaults defaults(platform::Defaults::standardSuiteName(), std::nullopt, &loop);
        return defaults.stringArrayForKey("trayFiles").value_or(std::vector<std::string>{});
    };
    EXPECT_TRUE(waitFor([&] { return inTray() == std::vector<std::string>{file.string()}; }));
    EXPECT_FALSE(protocolError) << log.substr(std::min(log.find("wl_display@1.error("), log.size()), 400);
}

TEST_F(WaylandProgramTest, OnSwayATabsMenuClosesOnAPressOutsideTheNotesTakeTypingAndTheIconOpensSettings) {
    const auto tab = NotchPlaces().find(Rect(0, 0, screenWidth, screenHeight), "Notes");
    ASSERT_TRUE(tab) << "the notes tab was not laid out";
    const auto note = platform::paths::applicationSupport() / "Notes.txt";
    ASSERT_TRUE(platform::writeFileAtomically(note, "Milk"));
    if (!startCompositor(TestCompositor::Kind::sway)) GTEST_SKIP() << "sway cannot run here: " << why_;
    ASSERT_TRUE(driver->canPoint());
    ASSERT_TRUE(driver->showUnder());
    testing::FakeStatusWatcher watcher(bus_->address());
    testing::FakeStatusHost host(bus_->address());
    ASSERT_TRUE(startProgram("Wayland form"));

    // A right click on the tab opens its menu below the pointer; a press outside closes it.
    driver->glide({screenWidth / 2, screenHeight / 2}, {screenWidth / 2, screenHeight - 1});
    ASSERT_TRUE(waitFor([&] { return showsOpen(*driver); }));
    driver->glide({screenWidth / 2, screenHeight - 1}, *tab, 6);
    settle(0.3);
    const Point inMenu{tab->x + 60, tab->y - 40};
    const uint32_t before = driver->pixel(inMenu);
    driver->click(BTN_RIGHT);
    ASSERT_TRUE(waitFor([&] { return driver->pixel(inMenu) != before; })) << "no menu showed";
    driver->moveTo({300, 300});
    driver->click();
    EXPECT_TRUE(waitFor([&] { return driver->pixel(inMenu) == grey; })) << "the menu (or the notch) stayed";

    // Typing in the notes page: opened by hover, clicked into, typed into with a virtual keyboard.
    ASSERT_TRUE(typeIntoTheNote(" and eggs"));
    EXPECT_TRUE(waitFor([&] { return platform::readFile(note).value_or("") == "Milk and eggs"; }))
        << platform::readFile(note).value_or("(none)");
    // Pasting what another program copied, and copying for another program, through the
    // desktop's clipboard.
    if (!platform::findProgram("wl-copy").empty()) {
        auto copier = client("wl-copy", {"--foreground", ", bread"});
        ASSERT_TRUE(copier);
        settle(0.5);
        ASSERT_TRUE(driver->shortcut("ctrl", "v"));
        EXPECT_TRUE(waitFor([&] { return platform::readFile(note).value_or("") == "Milk and eggs, bread"; }))
            << platform::readFile(note).value_or("(none)");
        ASSERT_TRUE(driver->shortcut("ctrl", "a"));
        ASSERT_TRUE(driver->shortcut("ctrl", "c"));
        EXPECT_TRUE(waitFor([&] { return !copier->isRunning(); })) << "the program's copy took no selection";
        std::string pasted;
        auto paster = client("wl-paste", {"--no-newline"});
        ASSERT_TRUE(paster);
        paster->onOutput = [&](std::string_view bytes) { pasted += bytes; };
        EXPECT_TRUE(waitFor([&] { return !paster->isRunning(); }));
        EXPECT_EQ(pasted, "Milk and eggs, bread");
        EXPECT_EQ(log.find("Copying, pasting"), std::string::npos) << "not the Wayland clipboard";
    }

    // The status icon's menu opens the settings window, a window of the compositor's.
    ASSERT_TRUE(waitFor([&] { return !watcher.items().empty(); }));
    const std::string service = watcher.items().front();
    host.aboutToShow(service);
    const auto rows = testing::FakeStatusHost::rows(host.layout(service).second);
    ASSERT_FALSE(rows.empty());
    host.event(service, rows.front().id, "clicked");  // Settings…
    auto windows = [&] {
        return platform::Process::runToEnd(platform::findProgram("swaymsg"),
                                           {"-s", compositor->swaySocket(), "-t", "get_tree"})
            .value_or("");
    };
    EXPECT_TRUE(waitFor([&] { return windows().find("\"Pelko Settings\"") != std::string::npos; }))
        << windows();
    // Brought back from behind another window with the token the tray host gave for its click.
    // The headless seat marks no node focused in sway's tree: the focus is given a moment instead.
    settle(0.5);
    platform::Process::runToEnd(platform::findProgram("swaymsg"),
                                {"-s", compositor->swaySocket(), "[app_id=\"pelko-test-under\"]", "focus"});
    settle(0.5);
    host.provideToken(service, "tray-token-1");
    host.event(service, rows.front().id, "clicked");
    EXPECT_TRUE(waitFor([&] { return log.find(".activate(\"tray-token-1\"") != std::string::npos; }))
        << "the tray host's token was not used";
    EXPECT_FALSE(protocolError) << log.substr(std::min(log.find("wl_display@1.error("), log.size()), 400);
}

// The desktop going away under the program ends its run as SIGTERM does: what is pending (the
// note typed a moment ago) is saved, and it ends with status 0.
TEST_F(WaylandProgramTest, OnSwayTheCompositorGoingAwayEndsTheRunAndSavesWhatIsPending) {
    const auto note = platform::paths::applicationSupport() / "Notes.txt";
    ASSERT_TRUE(platform::writeFileAtomically(note, "Milk"));
    if (!startCompositor(TestCompositor::Kind::sway)) GTEST_SKIP() << "sway cannot run here: " << why_;
    ASSERT_TRUE(driver->canPoint());
    ASSERT_TRUE(driver->showUnder());
    ASSERT_TRUE(startProgram("Wayland form"));
    std::optional<int> exit;
    program->onExit = [&](int status) { exit = status; };
    ASSERT_TRUE(typeIntoTheNote(" and tea"));
    driver.reset();
    compositor->stop();
    ASSERT_TRUE(waitFor([&] { return exit.has_value(); }, 15)) << log.substr(std::max<size_t>(log.size(), 2000) - 2000);
    EXPECT_EQ(*exit, 0);
    EXPECT_EQ(platform::readFile(note).value_or("(none)"), "Milk and tea");
    // Its Xwayland goes with it: whichever connection breaks first ends the run.
    EXPECT_TRUE(log.find("The Wayland compositor went away") != std::string::npos ||
                log.find("The connection to the X server broke off") != std::string::npos)
        << log.substr(std::max<size_t>(log.size(), 2000) - 2000);
}

// Three screens side by side; the notch is on the first (no built-in screen: the first one).
// Another screen is unplugged: the notch stays and opens as before. Then its own is: it comes
// up on the next one, where a glide opens it.
TEST_F(WaylandProgramTest, OnSwayTheNotchMovesToTheNextScreenWhenItsOwnIsUnplugged) {
    TestCompositor::Options screens;
    screens.xwayland = false;
    screens.outputs = 3;
    if (!startCompositor(TestCompositor::Kind::sway, screens))
        GTEST_SKIP() << "a nested sway cannot run here: " << why_;
    ASSERT_TRUE(driver->canPoint());
    ASSERT_TRUE(startProgram("Wayland form"));
    // The open notch covers the background 100 points below the top of the screen at `x`.
    const uint32_t background = driver->pixel({screenWidth * 2.5, screenHeight - 100});
    auto shows = [&](double x) { return driver->pixel({x, screenHeight - 100}) != background; };
    auto opensAndCloses = [&](double x, double away) -> ::testing::AssertionResult {
        if (shows(x)) return ::testing::AssertionFailure() << "open before the glide";
        driver->glide({x, screenHeight / 2}, {x, screenHeight - 1});
        if (!waitFor([&] { return shows(x); })) return ::testing::AssertionFailure() << "the notch did not open";
        driver->moveTo({away, screenHeight / 2});
        if (!waitFor([&] { return !shows(x); })) return ::testing::AssertionFailure() << "the notch did not close";
        return ::testing::AssertionSuccess();
    };
    const double first = screenWidth / 2, second = screenWidth * 1.5;
    driver->glide({second, screenHeight / 2}, {second, screenHeight - 1});
    settle(0.5);
    EXPECT_FALSE(shows(second)) << "the notch is on the second screen";
    ASSERT_TRUE(opensAndCloses(first, second));

    ASSERT_TRUE(compositor->unplug("WL-3")) << compositor->log();
    driver->setScreen({screenWidth * 2, screenHeight});
    settle(1);
    EXPECT_TRUE(opensAndCloses(first, second)) << "after another screen went";

    ASSERT_TRUE(compositor->unplug("WL-1")) << compositor->log();
    driver->setScreen({screenWidth, screenHeight});
    settle(1);
    ASSERT_TRUE(program->isRunning()) << log.substr(std::max<size_t>(log.size(), 3000) - 3000);
    // The screen left is the desktop's first now, at the layout's left.
    EXPECT_TRUE(opensAndCloses(first, first + 600)) << "on the screen left";
    EXPECT_FALSE(protocolError) << log.substr(std::min(log.find("wl_display@1.error("), log.size()), 400);
}

// Without grim and slurp (as on a desktop that has no screencopy tools) the program takes the
// screen through the desktop portal on the session bus, and says so once.
TEST_F(WaylandProgramTest, OnSwayWithoutGrimTextCaptureAndTheColourPickerGoThroughTheDesktopPortal) {
    if (!startCompositor(TestCompositor::Kind::sway, [] {
            TestCompositor::Options o;
            o.xwayland = false;
            return o;
        }()))
        GTEST_SKIP() << "sway cannot run here: " << why_;
    testing::FakePortal portal(bus_->address(), 2);
    // The system's programs, but for grim and slurp.
    const auto bin = dir_ / "bin";
    std::filesystem::create_directory(bin);
    for (const char* folder : {"/usr/bin", "/bin"}) {
        std::error_code ec;
        for (const auto& e : std::filesystem::directory_iterator(folder, ec)) {
            const auto name = e.path().filename();
            if (name == "grim" || name == "slurp" || std::filesystem::exists(bin / name)) continue;
            std::filesystem::create_symlink(e.path(), bin / name, ec);
        }
    }
    path_.emplace("PATH", bin.c_str());
    ASSERT_TRUE(startProgram("Wayland form"));
    // Said once the portal has answered, which the start does not wait for.
    const std::string said = "Text capture and the colour picker go through the desktop portal's Screenshot";
    EXPECT_TRUE(waitFor([&] { return log.find(said) != std::string::npos; })) << log.substr(0, 4000);
    settle(0.5);
    EXPECT_EQ(log.find(said), log.rfind(said)) << "said more than once";
    EXPECT_EQ(log.find("Text capture and the colour picker stay off"), std::string::npos);
    EXPECT_GE(portal.versionReads(), 1);
    EXPECT_FALSE(protocolError) << log.substr(std::min(log.find("wl_display@1.error("), log.size()), 400);
}

// mutter

// Connects to mutter's Xwayland (with its authority file), puts up a dock window with a strut as
// the desktop's bar at the top left, and waits for the work area to give room to it.
::testing::AssertionResult barUnderMutter(platform::RunLoop& loop, TestCompositor& compositor,
                                          std::unique_ptr<platform::X11Connection>& x) {
    testing::ScopedEnv authority("XAUTHORITY", compositor.xAuthority().c_str());
    x = platform::X11Connection::open(loop, compositor.xDisplay().c_str());
    if (!x) return ::testing::AssertionFailure() << "no X connection to " << compositor.xDisplay();
    auto* c = x->raw();
    xcb_window_t bar = xcb_generate_id(c);
    const uint32_t values[] = {0x202020};
    xcb_create_window(c, XCB_COPY_FROM_PARENT, bar, x->root(), 0, 0, 100, uint16_t(barHeight), 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, x->screen()->root_visual, XCB_CW_BACK_PIXEL, values);
    const xcb_atom_t dock = x->atom("_NET_WM_WINDOW_TYPE_DOCK");
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, bar, x->atom("_NET_WM_WINDOW_TYPE"), XCB_ATOM_ATOM, 32, 1, &dock);
    const uint32_t strut[12] = {0, 0, uint32_t(barHeight), 0, 0, 0, 0, 0, 0, 99, 0, 0};
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, bar, x->atom("_NET_WM_STRUT_PARTIAL"), XCB_ATOM_CARDINAL, 32, 12,
                        strut);
    xcb_map_window(c, bar);
    x->flush();
    auto workAreaTop = [&]() -> int {
        auto* r = xcb_get_property_reply(
            c, xcb_get_property(c, 0, x->root(), x->atom("_NET_WORKAREA"), XCB_ATOM_CARDINAL, 0, 4), nullptr);
        int top = -1;
        if (r && xcb_get_property_value_length(r) >= 16) top = int(static_cast<const uint32_t*>(xcb_get_property_value(r))[1]);
        free(r);
        return top;
    };
    if (!loop.runWhileWaiting([&] { return workAreaTop() == int(barHeight); }, 10))
        return ::testing::AssertionFailure() << "the work area did not give room to the bar";
    return ::testing::AssertionSuccess();
}

// The program's X windows: the notch panel (a dock) and the open menu levels.
std::vector<xcb_window_t> pelkoWindows(platform::X11Connection& x, const char* type) {
    std::vector<xcb_window_t> out;
    auto* c = x.raw();
    auto* tree = xcb_query_tree_reply(c, xcb_query_tree(c, x.root()), nullptr);
    if (!tree) return out;
    const xcb_window_t* children = xcb_query_tree_children(tree);
    for (int i = 0; i < xcb_query_tree_children_length(tree); ++i) {
        auto* attributes = xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, children[i]), nullptr);
        const bool mapped = attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
        free(attributes);
        if (!mapped) continue;
        auto* cls = xcb_get_property_reply(
            c, xcb_get_property(c, 0, children[i], XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 0, 32), nullptr);
        const bool ours = cls && xcb_get_property_value_length(cls) >= 5 &&
                          std::string_view(static_cast<const char*>(xcb_get_property_value(cls)), 5) == "pelko";
        free(cls);
        auto* kind = xcb_get_property_reply(
            c, xcb_get_property(c, 0, children[i], x.atom("_NET_WM_WINDOW_TYPE"), XCB_ATOM_ATOM, 0, 1), nullptr);
        const bool typed = kind && xcb_get_property_value_length(kind) == 4 &&
                           *static_cast<const xcb_atom_t*>(xcb_get_property_value(kind)) == x.atom(type);
        free(kind);
        if (ours && typed) out.push_back(children[i]);
    }
    free(tree);
    return out;
}

TEST_F(WaylandProgramTest, UnderMutterTheXFormOpensFromTheStripBelowTheBarAndAPressOnAWaylandWindowClosesAMenu) {
#ifdef __SANITIZE_ADDRESS__
    // Steady in the plain build, also under load; with the sanitizers' slower program and the
    // whole suite beside it, the glide up once failed to open the notch, for a cause not yet found.
    GTEST_SKIP() << "unsteady under the sanitizers with the whole suite running";
#endif
    const Rect workArea(0, 0, screenWidth, screenHeight - barHeight);
    const auto tab = NotchPlaces().find(workArea, "Notes");
    ASSERT_TRUE(tab) << "the notes tab was not laid out";
    if (!startCompositor(TestCompositor::Kind::mutter)) GTEST_SKIP() << "mutter cannot run here: " << why_;
    testing::MutterInput pointer(bus_->address(), {screenWidth, screenHeight});
    ASSERT_TRUE(pointer.isReady()) << pointer.error();
    ASSERT_TRUE(barUnderMutter(loop, *compositor, x));
    ASSERT_TRUE(driver->showUnder());  // a native window, filling the work area
    driver->placeUnder({0, screenHeight - barHeight});
    ASSERT_TRUE(startProgram("X form under Xwayland"));
    const auto panels = pelkoWindows(*x, "_NET_WM_WINDOW_TYPE_DOCK");
    ASSERT_EQ(panels.size(), 1u);
    platform::X11Driver xdriver(*x);
    // Open, the notch's black is opaque a hundred points down its middle; closed it is clear.
    auto open = [&] {
        auto* c = x->raw();
        auto* g = xcb_get_geometry_reply(c, xcb_get_geometry(c, panels[0]), nullptr);
        const int width = g ? g->width : 0;
        free(g);
        return (xdriver.pixel(panels[0], width / 2, 100) >> 24) == 0xff;
    };
    const double middle = screenWidth / 2;
    auto shape = [&] {
        auto* c = x->raw();
        std::string out;
        if (auto* r = xcb_shape_get_rectangles_reply(c, xcb_shape_get_rectangles(c, panels[0], XCB_SHAPE_SK_INPUT), nullptr)) {
            auto* rs = xcb_shape_get_rectangles_rectangles(r);
            for (int i = 0; i < xcb_shape_get_rectangles_rectangles_length(r); ++i)
                out += std::to_string(rs[i].x) + "," + std::to_string(rs[i].y) + " " + std::to_string(rs[i].width) + "x" +
                       std::to_string(rs[i].height) + "; ";
            free(r);
        }
        return out;
    };

    // Up from the middle of the screen to the top centre, over the bar's room.
    pointer.moveTo({middle, screenHeight / 2});
    settle(0.2);
    ASSERT_FALSE(open());
    pointer.glide({middle, screenHeight - 1});
    ASSERT_TRUE(waitFor(open)) << "gliding up did not open the notch";
    // Out in one quick move, onto the Wayland window. The pointer left the strip upwards and has
    // rested since: X has not seen it over the open notch unless the panel was mapped afresh.
    pointer.moveTo({300, 300});
    ASSERT_TRUE(waitFor([&] { return !open(); })) << "a quick move out did not close the notch";
    settle(1);  // its closing done

    // Outside the strip the Wayland window gets the clicks, also right below the bar, beside it.
    // mutter gives the panel the pointer everywhere again after a frame of it; the panel maps
    // itself afresh then, at the latest when the pointer first comes over it off the strip, so a
    // hand comes over it before it clicks.
    for (Point p : {Point{middle - 300, screenHeight - barHeight - 2}, Point{middle, screenHeight - 200}}) {
        pointer.glide(p, 20);
        settle(0.3);
        driver->clearReceived();
        pointer.moveTo({p.x + 1, p.y});
        pointer.moveTo(p);
        pointer.click();
        EXPECT_TRUE(waitFor([&] { return underGot("press", p); })) << p.x << ", " << p.y << ": " << received() << " shape " << shape();
    }
    // Outside the open notch too.
    pointer.moveTo({middle, screenHeight / 2});
    pointer.glide({middle, screenHeight - 1});
    ASSERT_TRUE(waitFor(open));
    driver->clearReceived();
    pointer.moveTo({200, 300});
    pointer.click();
    EXPECT_TRUE(waitFor([&] { return underGot("press", {200, 300}); }));
    EXPECT_TRUE(waitFor([&] { return !open(); }));

    // A tab's menu, and a press on the Wayland window: the menu goes, and the notch with it.
    pointer.moveTo({middle, screenHeight / 2});
    pointer.glide({middle, screenHeight - 1});
    ASSERT_TRUE(waitFor(open));
    pointer.glide(*tab);
    settle(0.3);
    pointer.click(BTN_RIGHT);
    ASSERT_TRUE(waitFor([&] { return !pelkoWindows(*x, "_NET_WM_WINDOW_TYPE_POPUP_MENU").empty(); }))
        << "no menu showed";
    driver->clearReceived();
    pointer.moveTo({300, 300});
    pointer.click();
    EXPECT_TRUE(waitFor([&] { return pelkoWindows(*x, "_NET_WM_WINDOW_TYPE_POPUP_MENU").empty(); }))
        << "the menu stayed open";
    EXPECT_TRUE(waitFor([&] { return !open(); })) << "the notch stayed open";
}

}  // namespace
}  // namespace pelko
