// The Wayland form of the panels on a real compositor: sway, headless, started by the tests,
// with a virtual pointer and a native window of the tests' own under the panel. Each test ends
// with no protocol error on the connection: the compositor checked every request.
#include <cairo.h>
#include <gtest/gtest.h>
#include <linux/input-event-codes.h>

#include <cmath>
#include <filesystem>
#include <map>
#include <optional>

#include "platform/linux/mutter_idle_monitor.h"
#include "platform/process.h"
#include "platform/run_loop.h"
#include "platform/testing/private_bus.h"
#include "platform/testing/test_env.h"
#include "platform/ui/pop_up_menu.h"
#include "platform/wayland/testing/compositor.h"
#include "platform/wayland/testing/mutter_input.h"
#include "platform/wayland/testing/wayland_driver.h"
#include "platform/running_apps.h"
#include "platform/wayland/wayland_clipboard.h"
#include "platform/wayland/wayland_connection.h"
#include "platform/wayland/wayland_desktop_settings.h"
#include "platform/wayland/wayland_drag_pasteboard.h"
#include "platform/wayland/wayland_frontmost_app.h"
#include "platform/wayland/wayland_gamma.h"
#include "platform/wayland/grim_screen_tools.h"
#include "platform/wayland/wayland_global_input.h"
#include "platform/wayland/wayland_input_idle.h"
#include "platform/wayland/wayland_menu_presenter.h"
#include "platform/wayland/wayland_panel_window.h"
#include "platform/wayland/wayland_screens.h"

namespace pelko::platform {
namespace {

using testing::TestCompositor;
using testing::WaylandDriver;

constexpr double width = 1920, height = 1080;
constexpr uint32_t red = 0xff0000, grey = 0x808080;

class WaylandTest : public ::testing::Test {
protected:
    void SetUp() override { start(); }
    void start(int scale = 1) {
        if (!TestCompositor::available(TestCompositor::Kind::sway))
            GTEST_SKIP() << "sway, Xwayland, xhost or setpriv is not installed: the Wayland tests are skipped";
        std::string error;
        compositor = TestCompositor::start(TestCompositor::Kind::sway, {.scale = scale, .xwayland = false, .sessionBus = {}}, &error);
        if (!compositor) GTEST_SKIP() << "sway cannot start here: " << error;
        connection = WaylandConnection::open(loop, compositor->waylandDisplay().c_str());
        ASSERT_TRUE(connection);
        ASSERT_TRUE(connection->globals().layerShell) << "sway offers no layer shell";
        screens = std::make_unique<WaylandScreens>(*connection);
        ScreensService::setShared(screens.get());
        input = std::make_unique<WaylandGlobalInput>(*connection);
        GlobalInput::setShared(input.get());
        driver = std::make_unique<WaylandDriver>(loop, compositor->waylandDisplay(), Size{width, height});
        ASSERT_TRUE(driver->canPoint());
    }
    void TearDown() override {
        if (connection) {
            EXPECT_FALSE(connection->hasError()) << "the compositor refused a request";
        }
        panel.reset();
        menus.reset();
        GlobalInput::setShared(nullptr);
        ScreensService::setShared(nullptr);
        driver.reset();
        input.reset();
        screens.reset();
        connection.reset();
        compositor.reset();
    }
    bool waitFor(const std::function<bool()>& done, double seconds = 10) {
        return loop.runWhileWaiting(
            [&] {
                driver->roundtrip();
                connection->flush();
                return done();
            },
            seconds);
    }
    void settle(double seconds = 0.2) {
        loop.runWhileWaiting([] { return false; }, seconds);
    }
    // A notch-sized panel at the top centre, red, its input region the 220 × 7 strip (its
    // visible part: the top 4 points).
    void showPanel() {
        panel = std::make_unique<WaylandPanelWindow>(*connection, Rect{width / 2 - 380, height - 340, 760, 340},
                                                     WaylandPanelWindow::Role::panel);
        panel->setPainter([](cairo_t* cr, Size, double) {
            cairo_set_source_rgb(cr, 1, 0, 0);
            cairo_rectangle(cr, 200, 0, 360, 40);
            cairo_fill(cr);
        });
        panel->setInputRegion({strip});
        panel->orderFront();
        ASSERT_TRUE(waitFor([&] { return panel->isConfigured() && panel->commitCount() > 0; }));
    }
    // A client of the desktop's own (wl-copy, wl-paste), ended with the test at the latest.
    std::unique_ptr<Process> startClient(const std::string& program, const std::vector<std::string>& arguments) {
        const std::string path = findProgram(program);
        if (path.empty()) return nullptr;
        Process::Options options;
        options.pipeInput = false;
        options.extraEnvironment = compositor->environment();
        return Process::start(loop, path, arguments, options);
    }
    // What a client printed by the time it ended; none when it failed or did not end in time.
    std::optional<std::string> runClient(const std::string& program, const std::vector<std::string>& arguments) {
        auto client = startClient(program, arguments);
        if (!client) return std::nullopt;
        std::string output;
        client->onOutput = [&](std::string_view bytes) { output += bytes; };
        if (!waitFor([&] { return !client->isRunning(); })) return std::nullopt;
        if (client->exitStatus() != 0) return std::nullopt;
        return output;
    }
    bool sawUnder(const std::string& kind, Point near) {
        for (const auto& r : driver->received())
            if (r.kind == kind && std::abs(r.global.x - near.x) <= 1 && std::abs(r.global.y - near.y) <= 1) return true;
        return false;
    }

    const Rect strip{width / 2 - 116, height - 3, 232, 7};
    SystemRunLoop loop;
    std::unique_ptr<TestCompositor> compositor;
    std::unique_ptr<WaylandConnection> connection;
    std::unique_ptr<WaylandScreens> screens;
    std::unique_ptr<WaylandGlobalInput> input;
    std::unique_ptr<WaylandDriver> driver;
    std::unique_ptr<WaylandPanelWindow> panel;
    std::unique_ptr<WaylandMenuPresenter> menus;
};

TEST_F(WaylandTest, TheScreenIsTheCompositorsOutputInGlobalPoints) {
    ASSERT_TRUE(waitFor([&] { return !screens->screens().empty(); }));
    const auto list = screens->screens();
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].name, "HEADLESS-1");
    EXPECT_EQ(list[0].frame, (Rect{0, 0, width, height}));
    EXPECT_FALSE(list[0].builtIn);
    EXPECT_TRUE(WaylandScreens::isBuiltIn("eDP-1"));
    EXPECT_TRUE(WaylandScreens::isBuiltIn("LVDS-1"));
    EXPECT_TRUE(WaylandScreens::isBuiltIn("DSI-1"));
    EXPECT_FALSE(WaylandScreens::isBuiltIn("DP-1"));
}

TEST_F(WaylandTest, OnlyTheInputRegionTakesThePointerTheWindowUnderGetsTheRest) {
    ASSERT_TRUE(driver->showUnder());
    showPanel();
    EXPECT_EQ(driver->pixel({width / 2, height - 10}), red);
    std::vector<Point> moves;
    auto seen = input->mouseMoved.subscribe([&](const Point& p) { moves.push_back(p); });

    // Gliding up onto the strip: the pointer is ours from its edge on.
    driver->glide({width / 2, height / 2}, {width / 2, height - 1});
    ASSERT_TRUE(waitFor([&] { return input->isOverOwnSurface(); }));
    EXPECT_EQ(input->mouseLocation(), (Point{width / 2, height - 1}));
    // A press on the strip is ours, not the window's.
    driver->clearReceived();
    driver->click();
    settle();
    EXPECT_EQ(input->pressedMouseButtons(), 0u);
    EXPECT_FALSE(sawUnder("press", {width / 2, height - 1}));

    // Beside the strip and below it, over the red of the panel, the window under gets all.
    for (Point p : {Point{width / 2 - 130, height - 2}, Point{width / 2, height - 20}, Point{width / 2 + 300, height - 300}}) {
        driver->clearReceived();
        driver->moveTo(p);
        driver->click();
        EXPECT_TRUE(waitFor([&] { return sawUnder("press", p) && sawUnder("release", p); })) << p.x << ", " << p.y;
    }
    // Out in one quick move: the pointer reads as at the bottom of its screen, away from the top.
    driver->moveTo({width / 2, height - 1});
    ASSERT_TRUE(waitFor([&] { return input->isOverOwnSurface(); }));
    driver->moveTo({100, 100});
    ASSERT_TRUE(waitFor([&] { return !input->isOverOwnSurface(); }));
    EXPECT_EQ(input->mouseLocation(), (Point{width / 2, 0}));
    EXPECT_EQ(moves.back(), (Point{width / 2, 0}));
}

TEST_F(WaylandTest, ANewRegionAppliesAtOnceAndTheMouseReachesThePanelOnlyWhileItTakesIt) {
    showPanel();
    std::vector<MouseEvent> events;
    panel->onMouseEvent = [&](const MouseEvent& e) { events.push_back(e); };
    driver->moveTo({width / 2, height - 1});
    driver->click();
    settle();
    EXPECT_TRUE(events.empty()) << "the panel ignores the mouse: only the global input hears it";

    // Open: the notch's rectangle grown by 12 takes the pointer, and the panel hears it.
    panel->setIgnoresMouseEvents(false);
    panel->setInputRegion({{width / 2 - 200, height - 212, 400, 212}});
    settle();
    driver->moveTo({width / 2 + 150, height - 150});
    ASSERT_TRUE(waitFor([&] { return input->isOverOwnSurface(); }));
    driver->click();
    ASSERT_TRUE(waitFor([&] { return events.size() >= 3; }));
    const MouseEvent& down = *std::find_if(events.begin(), events.end(),
                                           [](const MouseEvent& e) { return e.kind == MouseEventKind::down; });
    EXPECT_EQ(down.location, (Point{530, 150}));
    EXPECT_EQ(down.global, (Point{width / 2 + 150, height - 150}));
    EXPECT_EQ(down.clickCount, 1);
}

// Two fingers on a touchpad over the region: a gesture with real phases, ended by the
// compositor's axis stop; a wheel's step gets its phases from the gap after it.
TEST_F(WaylandTest, SwipesOverTheRegionHaveRealPhasesAndWheelStepsTheGapRule) {
    showPanel();
    std::vector<ScrollEvent> scrolls;
    auto seen = input->scrolled.subscribe([&](const ScrollEvent& e) { scrolls.push_back(e); });
    driver->moveTo({width / 2, height - 1});
    ASSERT_TRUE(waitFor([&] { return input->isOverOwnSurface(); }));
    driver->swipe(-60, 0, 4);  // fingers to the left
    ASSERT_TRUE(waitFor([&] { return !scrolls.empty() && scrolls.back().phase == ScrollPhase::ended; }));
    ASSERT_EQ(scrolls.size(), 5u);
    EXPECT_EQ(scrolls.front().phase, ScrollPhase::began);
    EXPECT_EQ(scrolls[1].phase, ScrollPhase::changed);
    EXPECT_TRUE(scrolls.front().hasPreciseScrollingDeltas);
    double x = 0;
    for (const auto& s : scrolls) x += s.scrollingDeltaX;
    EXPECT_DOUBLE_EQ(x, 60) << "moving content towards its left edge is a positive delta";
    scrolls.clear();
    driver->wheel(1);  // one step towards the user
    ASSERT_TRUE(waitFor([&] { return scrolls.size() == 2; }));
    EXPECT_EQ(scrolls[0].phase, ScrollPhase::began);
    EXPECT_EQ(scrolls[0].scrollingDeltaY, -wheelStep);
    EXPECT_EQ(scrolls[1].phase, ScrollPhase::ended);
}

TEST_F(WaylandTest, FramesWaitForTheFrameCallbackAndSendOnlyWhatChanged) {
    showPanel();
    int drawn = 0;
    panel->setPartialPainter([&](cairo_t* cr, Size size, double, bool whole) -> std::vector<Rect> {
        ++drawn;
        cairo_set_source_rgb(cr, drawn % 2 ? 1 : 0, 0, drawn % 2 ? 0 : 1);
        if (whole) {
            cairo_rectangle(cr, 0, 0, size.width, size.height);
            cairo_fill(cr);
            return {};
        }
        cairo_rectangle(cr, 10, 10, 20, 20);
        cairo_fill(cr);
        return {{10, 10, 20, 20}};
    });
    panel->setNeedsDisplay();
    ASSERT_TRUE(waitFor([&] { return drawn == 1; }));
    const int before = panel->commitCount();
    panel->setNeedsDisplay();
    ASSERT_TRUE(waitFor([&] { return panel->commitCount() == before + 1; }));
    EXPECT_EQ(panel->lastUploadPixels(), 20 * 20);
    // Asked again and again at once: the next frame waits for the compositor's word, then one goes.
    for (int i = 0; i < 5; ++i) {
        panel->setNeedsDisplay();
        panel->display();
    }
    EXPECT_LE(panel->commitCount(), before + 2);
    ASSERT_TRUE(waitFor([&] { return panel->commitCount() == before + 2 && panel->paintCount() >= 3; }));
    settle();
    EXPECT_EQ(panel->commitCount(), before + 2) << "waiting frames coalesce into one";
}

// Frames whose memory cannot be had: shared memory the system refuses, a buffer larger than the
// protocol can carry, a picture wider than Cairo draws. Each is skipped with one log line, the
// compositor is asked nothing it refuses, and the next frame that fits shows.
TEST_F(WaylandTest, AFrameWithoutMemoryIsSkippedAndTheNextOneShows) {
    struct Case {
        const char* what;
        Size size;
        bool inject;
    };
    for (const Case& c : {Case{"no shared memory", {780, 350}, true}, Case{"past 2 GB", {30000, 20000}, false},
                          Case{"too wide to draw", {40000, 20}, false}}) {
        SCOPED_TRACE(c.what);
        showPanel();
        // The next frame goes at once (an oversized surface lies off the screen, where the
        // compositor would not say when it was shown).
        ASSERT_TRUE(waitFor([&] { return !panel->awaitsFrameCallback(); }));
        const int before = panel->commitCount();
        ::testing::internal::CaptureStderr();
        WaylandPanelWindow::failBuffers(c.inject);
        panel->setFrame({width / 2 - c.size.width / 2, height - c.size.height, c.size.width, c.size.height});
        EXPECT_TRUE(waitFor([&] { return panel->skippedFrames() > 0; }));
        const int skipped = panel->skippedFrames();
        panel->setNeedsDisplay();
        EXPECT_TRUE(waitFor([&] { return panel->skippedFrames() > skipped; }));
        WaylandPanelWindow::failBuffers(false);
        const std::string said = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(panel->commitCount(), before);
        EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << "one line for both: " << said;
        EXPECT_NE(said.find("is skipped"), std::string::npos) << said;
        connection->sync();
        ASSERT_FALSE(connection->hasError());
        panel->setFrame({width / 2 - 390, height - 350, 780, 350});
        panel->setNeedsDisplay();
        ASSERT_TRUE(waitFor([&] { return panel->commitCount() > before; }));
        EXPECT_EQ(driver->pixel({width / 2, height - 10}), red);
        panel.reset();
    }
}

TEST_F(WaylandTest, AMenuTakesTheGrabAndClosesOnAPressOutsideIt) {
    ASSERT_TRUE(driver->showUnder());
    showPanel();
    panel->setIgnoresMouseEvents(false);
    menus = std::make_unique<WaylandMenuPresenter>(*connection);
    ui::MenuPresenter::setShared(menus.get());
    driver->moveTo({width / 2, height - 1});
    driver->press(BTN_RIGHT);
    ASSERT_TRUE(waitFor([&] { return input->pressedMouseButtons() == MouseButtons::right; }));
    std::optional<std::optional<ui::MenuItem>> closed;
    int picked = 0;
    std::vector<ui::MenuItem> items(2);
    items[0].title = "First";
    items[0].action = [&] { ++picked; };
    items[1].title = "Second";
    menus->popUp(items, Point{width / 2, height - 2}, [&](const std::optional<ui::MenuItem>& item) { closed = item; });
    driver->release(BTN_RIGHT);
    ASSERT_TRUE(waitFor([&] { return !menus->windows().empty() && menus->windows()[0]->commitCount() > 0; }));
    const Rect frame = menus->frames()[0];
    EXPECT_NE(driver->pixel({frame.midX(), frame.maxY() - 12}), grey) << "the menu shows";

    driver->clearReceived();
    driver->moveTo({200, 200});
    driver->click();
    ASSERT_TRUE(waitFor([&] { return closed.has_value(); }));
    EXPECT_FALSE(*closed);
    EXPECT_EQ(picked, 0);
    EXPECT_FALSE(menus->isShowing());
    // The next press is the window's again.
    driver->clearReceived();
    driver->click();
    EXPECT_TRUE(waitFor([&] { return sawUnder("press", {200, 200}); }));

    // Opened again, its first item picked with the pointer.
    closed.reset();
    driver->moveTo({width / 2, height - 1});
    driver->press(BTN_RIGHT);
    ASSERT_TRUE(waitFor([&] { return input->pressedMouseButtons() == MouseButtons::right; }));
    menus->popUp(items, Point{width / 2, height - 2}, [&](const std::optional<ui::MenuItem>& item) { closed = item; });
    driver->release(BTN_RIGHT);
    ASSERT_TRUE(waitFor([&] { return !menus->windows().empty() && menus->windows()[0]->isConfigured(); }));
    const Rect again = menus->frames()[0];
    driver->moveTo({again.midX(), again.maxY() - 5 - 11});
    settle();
    driver->click();
    ASSERT_TRUE(waitFor([&] { return closed.has_value(); }));
    ASSERT_TRUE(*closed);
    EXPECT_EQ((*closed)->title, "First");
    EXPECT_EQ(picked, 1);
    ui::MenuPresenter::setShared(nullptr);
}

TEST_F(WaylandTest, APanelThatAcceptsTypingGetsTheKeyboardWhenClicked) {
    ASSERT_TRUE(driver->showUnder());
    showPanel();
    panel->setIgnoresMouseEvents(false);
    panel->setAcceptsTyping(true);
    std::string typed;
    panel->onKeyEvent = [&](const KeyEvent& e) {
        if (e.down) typed += e.text;
    };
    bool wasKey = false;
    panel->onKeyChange = [&](bool key) { wasKey = wasKey || key; };
    driver->moveTo({width / 2, height - 1});
    driver->click();
    settle();
    // The headless seat has a keyboard only while wtype's virtual one exists.
    ASSERT_TRUE(driver->type("hi there"));
    EXPECT_TRUE(waitFor([&] { return typed == "hi there"; })) << typed;
    EXPECT_TRUE(wasKey);
    // No longer accepting typing: keys go to the window that had them before.
    panel->setAcceptsTyping(false);
    settle();
    typed.clear();
    ASSERT_TRUE(driver->type("more"));
    settle(0.5);
    EXPECT_EQ(typed, "");
}

// A window shown before comes back to the front with the keyboard when it is made key again:
// the compositor's activation, for a token of the program's own.
TEST_F(WaylandTest, AWindowMadeKeyAgainIsActivatedAndTakesTheKeys) {
    if (!connection->globals().activation) GTEST_SKIP() << "the compositor offers no xdg_activation_v1";
    std::string typedIntoFirst, typedIntoSecond;
    auto window = [&](std::string& typed) {
        auto w = std::make_unique<WaylandPanelWindow>(*connection, Rect{0, 0, 400, 300}, WaylandPanelWindow::Role::window);
        w->setPainter([](cairo_t* cr, Size, double) {
            cairo_set_source_rgb(cr, 0.5, 0.5, 0.5);
            cairo_paint(cr);
        });
        w->onKeyEvent = [&typed](const KeyEvent& e) {
            if (e.down) typed += e.text;
        };
        w->orderFront();
        w->makeKey();
        return w;
    };
    auto first = window(typedIntoFirst);
    ASSERT_TRUE(waitFor([&] { return first->commitCount() > 0; }));
    auto second = window(typedIntoSecond);
    ASSERT_TRUE(waitFor([&] { return second->commitCount() > 0; }));
    settle();
    ASSERT_TRUE(driver->type("b"));
    EXPECT_TRUE(waitFor([&] { return typedIntoSecond == "b"; })) << "the newest window has not the keys";
    first->makeKey();
    settle();
    ASSERT_TRUE(driver->type("a"));
    EXPECT_TRUE(waitFor([&] { return typedIntoFirst == "a"; })) << "the first window was not brought back";
    EXPECT_EQ(typedIntoSecond, "b");
}

// Files dragged from a native window onto the panel: the drag is told once it reaches the
// panel's region (the pointer's listeners hear the pointer with its button held), the panel
// answers whether it takes it where the pointer is, and a drop where it does hands over the
// file list; a drop where it does not is refused, and the source hears both.
TEST_F(WaylandTest, FilesDraggedOntoThePanelAreOfferedAndDroppedWhereItTakesThem) {
    auto drags = WaylandDragPasteboard::make(*connection);
    if (!drags) GTEST_SKIP() << "the compositor offers no wl_data_device_manager";
    ASSERT_TRUE(driver->showUnder());
    showPanel();
    panel->setIgnoresMouseEvents(false);
    // The panel takes drops on its left half only.
    std::vector<Point> asked;
    panel->acceptsDrag = [&](Point at, const std::vector<std::string>& types) {
        asked.push_back(at);
        return at.x < 380 && std::find(types.begin(), types.end(), "text/uri-list") != types.end();
    };
    std::vector<std::string> dropped;
    panel->dropURIs = [&](Point, const std::vector<std::string>& uris) {
        dropped = uris;
        return true;
    };
    bool heldOverPanel = false;
    auto watch = input->mouseMoved.subscribe([&](Point) {
        heldOverPanel = heldOverPanel || (input->pressedMouseButtons() & MouseButtons::left);
    });
    const std::string list = "file:///tmp/one%20file.txt\r\nfile:///tmp/two.png\r\n";
    struct Case {
        double x;  // where it is let go, in the strip
        const char* end;
        bool takes;
    };
    for (const auto& [x, end, takes] : {Case{width / 2 - 60, "finished", true}, Case{width / 2 + 60, "cancelled", false}}) {
        SCOPED_TRACE(end);
        const int before = drags->changeCount();
        asked.clear();
        dropped.clear();
        heldOverPanel = false;
        driver->moveTo({width / 2, height - 300});
        driver->press();
        ASSERT_TRUE(waitFor([&] { return sawUnder("press", {width / 2, height - 300}); }));
        ASSERT_TRUE(driver->startDrag(list));
        driver->glide({width / 2, height - 300}, {x, height - 1});
        ASSERT_TRUE(waitFor([&] { return !asked.empty() && std::abs(asked.back().x - (x - (width / 2 - 380))) < 1; }));
        EXPECT_EQ(drags->changeCount(), before + 1);
        EXPECT_TRUE(drags->hasFileURLs());
        EXPECT_TRUE(heldOverPanel) << "the drag did not read as the pointer with its button held";
        driver->release();
        EXPECT_TRUE(waitFor([&] { return driver->dragEnd() == end; })) << driver->dragEnd();
        if (takes) {
            EXPECT_EQ(dropped, (std::vector<std::string>{"file:///tmp/one%20file.txt", "file:///tmp/two.png"}));
            EXPECT_TRUE(input->isOverOwnSurface()) << "the pointer that let go over the panel read as gone";
        } else {
            EXPECT_TRUE(dropped.empty());
        }
        EXPECT_TRUE(waitFor([&] { return input->pressedMouseButtons() == 0; })) << "the drag's button still held";
        driver->clearReceived();
    }
}

// The window in front from the compositor's foreign toplevels: its app_id is the desktop id,
// with the process that the running-apps service knows by it and the window's title; the
// program's own window is no application's, and each window of another id that comes forward
// is one activation. Another program's window comes forward by its process's desktop id.
TEST_F(WaylandTest, TheAppInFrontIsTheActivatedToplevelsByItsAppID) {
    MemoryRunningApps apps;
    apps.apps = {{4242, "pelko-test-under", "/usr/bin/under"}};
    RunningApps::setShared(&apps);
    auto front = WaylandFrontmostApp::make(*connection);
    if (!front) {
        RunningApps::setShared(nullptr);
        GTEST_SKIP() << "the compositor offers no zwlr_foreign_toplevel_manager_v1";
    }
    int activations = 0;
    auto watch = front->activated.subscribe([&] { ++activations; });
    EXPECT_EQ(front->current(), std::nullopt);

    ASSERT_TRUE(driver->showUnder());
    ASSERT_TRUE(waitFor([&] { return front->current().has_value(); }));
    EXPECT_EQ(front->current(), (FrontApp{"pelko-test-under", "pelko-test-under", 4242, true}));
    EXPECT_EQ(front->windowReader()(4242, 1).title, "under");
    EXPECT_EQ(front->windowReader()(17, 1).title, std::nullopt) << "another process's window";
    EXPECT_EQ(activations, 1);

    auto own = std::make_unique<WaylandPanelWindow>(*connection, Rect{0, 0, 300, 200}, WaylandPanelWindow::Role::window);
    own->orderFront();
    ASSERT_TRUE(waitFor([&] { return front->current() && front->current()->bundleID == "pelko"; }));
    EXPECT_FALSE(front->current()->regular);
    EXPECT_EQ(activations, 2);
    // Another program's window brought forward by its process; one that shows none is not.
    WaylandWindowActivation activation(*front);
    EXPECT_FALSE(activation.activate(17));
    EXPECT_TRUE(activation.activate(4242));
    EXPECT_TRUE(waitFor([&] { return front->current() && front->current()->bundleID == "pelko-test-under"; }));
    EXPECT_EQ(activations, 3);
    own.reset();
    settle();
    EXPECT_EQ(front->current()->bundleID, "pelko-test-under");
    EXPECT_EQ(activations, 3);
    front.reset();
    RunningApps::setShared(nullptr);
}

// The warm screen's ramps through the compositor's gamma control: one per output, straight
// until the program writes, then what it wrote; a table of another length is refused. An output
// without ramps (sway's headless ones) reads as none and takes no table.
TEST_F(WaylandTest, GammaRampsAreTheOutputsThroughGammaControl) {
    auto gamma = WaylandGamma::make(*connection);
    if (!gamma) GTEST_SKIP() << "the compositor offers no zwlr_gamma_control_manager_v1";
    ASSERT_TRUE(waitFor([&] { return !gamma->active().empty(); }));
    const uint32_t id = gamma->active().front();
    auto first = gamma->read(id);
    if (!first) {
        EXPECT_FALSE(gamma->write(id, identityTable(256)));
        EXPECT_FALSE(connection->hasError());
        GTEST_SKIP() << "the compositor's output has no gamma ramps (headless)";
    }
    EXPECT_EQ(*first, identityTable(first->size()));
    GammaTable warm = *first;
    for (auto& v : warm.blue) v *= 0.6f;
    EXPECT_TRUE(gamma->write(id, warm));
    EXPECT_EQ(gamma->read(id), warm);
    GammaTable shorter = identityTable(first->size() - 1);
    EXPECT_FALSE(gamma->write(id, shorter));
    EXPECT_TRUE(gamma->write(id, *first));
    EXPECT_EQ(gamma->read(id), first);
    EXPECT_FALSE(gamma->read(99999));
}

// The colour picker and the region for text capture through slurp and grim: a click picks the
// pixel under it (the panel's red, drawn by the compositor), a drag writes the region's picture.
TEST_F(WaylandTest, TheColourPickerAndTheCapturedRegionAreTheScreensPixels) {
    if (!connection->offers("zwlr_screencopy_manager_v1")) GTEST_SKIP() << "the compositor offers no screencopy";
    const std::map<std::string, std::string> env{{"WAYLAND_DISPLAY", compositor->waylandDisplay()}};
    auto sampler = GrimColourSampler::make(loop, env);
    if (!sampler) GTEST_SKIP() << "grim or slurp is not installed";
    ASSERT_TRUE(driver->showUnder());
    showPanel();
    // Over the under window, away from the panel: slurp's surface covering it takes the pointer.
    auto slurpShows = [&] {
        driver->clearReceived();
        driver->moveTo({100, 500});
        return waitFor([&] { return sawUnder("enter", {100, 500}) || sawUnder("motion", {100, 500}); }) &&
               waitFor([&] {
                   driver->moveTo({101, 500});
                   driver->moveTo({100, 500});
                   return !driver->received().empty() && driver->received().back().kind == "leave";
               });
    };

    std::optional<std::optional<Color>> picked;
    sampler->sample([&](std::optional<Color> c) { picked = c; });
    ASSERT_TRUE(slurpShows()) << "slurp showed no surface";
    // The panel's red lies at 200..560 of its 760 points, 40 high, from the top.
    driver->moveTo({width / 2 - 100, height - 20});
    driver->click();
    ASSERT_TRUE(waitFor([&] { return picked.has_value(); }));
    ASSERT_TRUE(*picked);
    EXPECT_NEAR((*picked)->red, 1, 0.01);
    EXPECT_NEAR((*picked)->green, 0, 0.01);
    EXPECT_NEAR((*picked)->blue, 0, 0.01);
    EXPECT_FALSE(sampler->isSampling());

    // A drag from inside the red to beside it: the region's picture, red on its left.
    auto tool = grimRegionTool();
    ASSERT_TRUE(tool);
    const std::string file = ::testing::TempDir() + "/pelko-region.png";
    std::filesystem::remove(file);
    std::vector<std::string> arguments(tool->begin() + 1, tool->end());
    arguments.push_back(file);
    Process::Options options;
    options.pipeInput = false;
    options.ownProcessGroup = true;  // slurp with its shell
    options.extraEnvironment = env;
    auto capture = Process::start(loop, tool->front(), arguments, options);
    ASSERT_TRUE(capture);
    ASSERT_TRUE(slurpShows());
    driver->moveTo({width / 2 - 200, height - 10});
    driver->press();
    driver->glide({width / 2 - 200, height - 10}, {width / 2 + 200, height - 30});
    driver->release();
    ASSERT_TRUE(waitFor([&] { return !capture->isRunning(); }));
    EXPECT_EQ(capture->exitStatus(), 0);
    cairo_surface_t* region = cairo_image_surface_create_from_png(file.c_str());
    ASSERT_EQ(cairo_surface_status(region), CAIRO_STATUS_SUCCESS);
    EXPECT_NEAR(cairo_image_surface_get_width(region), 400, 2);
    EXPECT_NEAR(cairo_image_surface_get_height(region), 20, 2);
    cairo_surface_flush(region);
    const auto* row = reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(region) +
                                                        size_t(cairo_image_surface_get_stride(region)) * 10);
    EXPECT_EQ(row[50] & 0xffffff, red);
    cairo_surface_destroy(region);
    std::filesystem::remove(file);
}

// grim's one-pixel pictures: 8 and 16 bits a sample, comments; anything else is no colour.
TEST(GrimScreenToolsTest, OnePixelPPMsReadAsTheirColour) {
    using namespace std::string_literals;
    struct Case {
        std::string bytes;
        std::optional<Color> colour;
    };
    for (const auto& [bytes, colour] : std::vector<Case>{
             {"P6\n1 1\n255\n\xff\x80\x00"s, Color::sRGB(1, 128 / 255.0, 0, 1)},
             {"P6 # grim\n1 1 65535\n\xff\xff\x00\x00\x80\x00"s, Color::sRGB(1, 0, 0x8000 / 65535.0, 1)},
             {"P6\n1 1\n255\n\xff\x80"s, std::nullopt},
             {"P5\n1 1\n255\n\xff\x80\x00"s, std::nullopt},
             {"P6\n0 1\n255\n\xff\x80\x00"s, std::nullopt},
             {"P6\n1 1\n70000\n\xff\x80\x00\x00\x00\x00"s, std::nullopt},
             {"P6\n1 1\n255"s, std::nullopt}})
        EXPECT_EQ(colourOfPPM(bytes), colour) << bytes;
}

TEST_F(WaylandTest, IdleTimeFollowsTheVirtualPointerAnywhere) {
    auto idle = WaylandInputIdle::make(*connection);
    ASSERT_TRUE(idle) << "sway offers org_kde_kwin_idle";
    EXPECT_STREQ(idle->source(), "org_kde_kwin_idle");
    ASSERT_TRUE(waitFor([&] { return idle->secondsSinceLastEvent() >= 1.5; }, 10));
    // A move over no surface of the program's counts all the same.
    driver->moveTo({300, 300});
    ASSERT_TRUE(waitFor([&] { return idle->secondsSinceLastEvent() < 1; }));
}

TEST_F(WaylandTest, TheCompositorGoingAwayIsToldOnce) {
    showPanel();
    int lost = 0;
    auto watch = connection->lost.subscribe([&] { ++lost; });
    driver.reset();
    compositor->stop();
    ASSERT_TRUE(loop.runWhileWaiting([&] { return lost > 0; }, 10));
    settle();
    EXPECT_EQ(lost, 1);
    panel->setNeedsDisplay();  // drawing for a compositor that is gone does nothing
    settle();
    panel.reset();
    connection.reset();
}

// The clipboard through data control, with wl-clipboard's programs on the other side: what
// another program copies is seen and read, what the program copies they paste (a large
// picture through the pipe in pieces), each new selection moving the count once.
TEST_F(WaylandTest, TheClipboardIsTheDesktopsThroughDataControl) {
    if (findProgram("wl-copy").empty() || findProgram("wl-paste").empty())
        GTEST_SKIP() << "wl-clipboard is not installed";
    auto clipboard = WaylandClipboard::make(*connection);
    ASSERT_TRUE(clipboard);
    const int start = clipboard->changeCount();

    auto copier = startClient("wl-copy", {"--foreground", "from another program"});
    ASSERT_TRUE(copier);
    ASSERT_TRUE(waitFor([&] { return clipboard->changeCount() == start + 1; }));
    std::optional<std::vector<std::string>> types;
    clipboard->readTypes([&](auto t) { types = std::move(t); });
    ASSERT_TRUE(waitFor([&] { return types.has_value(); }));
    EXPECT_NE(std::find(types->begin(), types->end(), Pasteboard::textType), types->end());
    std::optional<std::string> text;
    bool read = false;
    clipboard->readString([&](auto t) { text = std::move(t), read = true; });
    ASSERT_TRUE(waitFor([&] { return read; }));
    EXPECT_EQ(text, "from another program");
    // Past the limit: nothing.
    read = false;
    clipboard->readData(Pasteboard::textType, 5, [&](auto t) { text = std::move(t), read = true; });
    ASSERT_TRUE(waitFor([&] { return read; }));
    EXPECT_FALSE(text);

    clipboard->writeString("from Pelko \u2713");
    EXPECT_EQ(clipboard->changeCount(), start + 2);
    EXPECT_TRUE(waitFor([&] { return !copier->isRunning(); })) << "wl-copy kept the selection";
    EXPECT_EQ(runClient("wl-paste", {"--no-newline"}), "from Pelko \u2713");
    auto listed = runClient("wl-paste", {"--list-types"});
    ASSERT_TRUE(listed);
    EXPECT_NE(listed->find("text/plain;charset=utf-8"), std::string::npos) << *listed;
    settle();
    EXPECT_EQ(clipboard->changeCount(), start + 2) << "the program's own selection counted twice";

    // A picture of a few megabytes goes through the pipe in many writes.
    auto picture = std::make_shared<Picture>();
    picture->width = picture->height = 1200;
    picture->pixels.resize(size_t(picture->width) * size_t(picture->height));
    uint32_t seed = 1;
    for (auto& p : picture->pixels) p = 0xff000000u | ((seed = seed * 1664525u + 1013904223u) >> 8);
    clipboard->writePicture(picture);
    std::optional<std::string> png;
    clipboard->readData(Pasteboard::pngType, 64u << 20, [&](auto bytes) { png = std::move(bytes); });
    ASSERT_TRUE(waitFor([&] { return png.has_value(); }));
    ASSERT_GT(png->size(), 1u << 20);
    auto pasted = runClient("wl-paste", {"--type", "image/png"});
    ASSERT_TRUE(pasted);
    EXPECT_TRUE(*pasted == *png) << pasted->size() << " of " << png->size() << " bytes pasted";
    EXPECT_EQ(clipboard->changeCount(), start + 3);
}

// The panel at the desktop's scale: the output's (sway's `output scale`), else PELKO_SCALE's. A
// whole scale is the buffer's; any other is fitted to the frame through the viewport.
struct ScaleCase {
    const char* name;
    int output;
    const char* forced;  // PELKO_SCALE, or none
    double scale;
};
void PrintTo(const ScaleCase& c, std::ostream* os) {
    *os << c.name;
}

class WaylandScaleTest : public WaylandTest, public ::testing::WithParamInterface<ScaleCase> {
protected:
    void SetUp() override {
        forced_.emplace("PELKO_SCALE", GetParam().forced);
        start(GetParam().output);
    }
    std::optional<pelko::testing::ScopedEnv> forced_;
};

TEST_P(WaylandScaleTest, ThePanelIsDrawnAtTheScaleWhereItsPointsAre) {
    const auto [name, output, forced, scale] = GetParam();
    ASSERT_TRUE(waitFor([&] { return !screens->screens().empty(); }));
    const ScreenInfo screen = screens->screens()[0];
    EXPECT_EQ(screen.frame, (Rect{0, 0, width / output, height / output}));
    EXPECT_EQ(screen.backingScale, scale);
    panel = std::make_unique<WaylandPanelWindow>(*connection, Rect{100, screen.frame.height() - 200, 400, 200},
                                                 WaylandPanelWindow::Role::panel);
    panel->setPainter([](cairo_t* cr, Size, double) {
        cairo_set_source_rgb(cr, 1, 0, 0);
        cairo_rectangle(cr, 0, 0, 200, 100);
        // Half a point wide: one whole pixel at scale 2, a blend at 1.
        cairo_rectangle(cr, 300, 0, 0.5, 100);
        cairo_fill(cr);
    });
    panel->orderFront();
    ASSERT_TRUE(waitFor([&] { return panel->isConfigured() && panel->commitCount() > 0; }));
    EXPECT_EQ(panel->backingScale(), scale);
    EXPECT_EQ(panel->lastUploadPixels(), std::lround(400 * scale) * std::lround(200 * scale));

    cairo_surface_t* shot = driver->screenshot();
    ASSERT_TRUE(shot);
    cairo_surface_flush(shot);
    // grim's pixels are the output's; the panel hangs from the top, 100 points in.
    auto at = [&](double x, double y) {
        const int px = int(x * output), py = int(y * output);
        return reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(shot) +
                                           size_t(py) * size_t(cairo_image_surface_get_stride(shot)))[px] &
               0xffffff;
    };
    EXPECT_EQ(at(150, 50), red);
    EXPECT_EQ(at(299, 99), red);
    EXPECT_NE(at(301, 50), red);
    EXPECT_NE(at(150, 101), red);
    if (output == 2 && scale == 2) {
        EXPECT_EQ(at(400, 50), red);
        EXPECT_NE(at(400.5, 50), red);
    }
    cairo_surface_destroy(shot);
}

INSTANTIATE_TEST_SUITE_P(Scales, WaylandScaleTest,
                         ::testing::Values(ScaleCase{"One", 1, nullptr, 1}, ScaleCase{"Two", 2, nullptr, 2},
                                           ScaleCase{"OneAndAHalfByPelkoScale", 1, "1.5", 1.5},
                                           ScaleCase{"OneByPelkoScaleOnTwo", 2, "1", 1}),
                         [](const auto& info) { return std::string(info.param.name); });

// The pointer over the panel is drawn at the screen's scale: at 2 the theme's images twice the
// size, so that its edges are as fine as the panel's (not a picture of half the pixels, blown up).
TEST_P(WaylandScaleTest, ThePointerOverThePanelKeepsItsSizeAndItsEdgesAtTheScale) {
    const auto [name, output, forced, scale] = GetParam();
    if (forced) GTEST_SKIP() << "the pointer's scale is the output's";
    pelko::testing::ScopedEnv size("XCURSOR_SIZE", "24");
    ASSERT_TRUE(waitFor([&] { return !screens->screens().empty(); }));
    const double screenHeight = screens->screens()[0].frame.height();
    panel = std::make_unique<WaylandPanelWindow>(*connection, Rect{100, screenHeight - 200, 400, 200},
                                                 WaylandPanelWindow::Role::panel);
    panel->setPainter([](cairo_t* cr, Size, double) {
        cairo_set_source_rgb(cr, 1, 0, 0);
        cairo_paint(cr);
    });
    panel->setIgnoresMouseEvents(false);
    panel->setInputRegion({Rect{100, screenHeight - 200, 400, 200}});
    panel->orderFront();
    ASSERT_TRUE(waitFor([&] { return panel->isConfigured() && panel->commitCount() > 0; }));
    // The driver's points are the output's pixels: the pointer 40 points into the panel.
    driver->moveTo({140.0 * output, height - 40.0 * output});
    ASSERT_TRUE(waitFor([&] { return connection->pointerSurface() != nullptr; }));
    settle();
    cairo_surface_t* shot = driver->screenshot(true);
    ASSERT_TRUE(shot);
    cairo_surface_flush(shot);
    // The pointer's pixels (anything not the panel's red) from the hotspot down and right.
    const int x0 = 140 * output - 8 * output, y0 = 40 * output - 8 * output, side = 48 * output;
    int top = side, bottom = -1, unevenBlocks = 0;
    auto at = [&](int x, int y) {
        return reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(shot) +
                                           size_t(y0 + y) * size_t(cairo_image_surface_get_stride(shot)))[x0 + x] &
               0xffffff;
    };
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x)
            if (at(x, y) != red) top = std::min(top, y), bottom = std::max(bottom, y);
    // At scale 2, pixels of a picture at half the pixels come in equal pairs.
    for (int y = 0; y + 1 < side; y += 2)
        for (int x = 0; x + 1 < side; x += 2)
            if (at(x, y) != at(x + 1, y) || at(x, y) != at(x, y + 1)) ++unevenBlocks;
    cairo_surface_destroy(shot);
    ASSERT_GE(bottom, 0) << "no pointer drawn";
    const double heightInPoints = double(bottom - top + 1) / output;
    EXPECT_GT(heightInPoints, 12);
    EXPECT_LT(heightInPoints, 30);
    if (output == 2) {
        EXPECT_GT(unevenBlocks, 20) << "the pointer's picture was drawn at scale 1 and blown up";
    }
}

// What the desktop's own programs tell of natural scrolling and the pointer's theme: sway's
// inputs (any touchpad with it on), KDE's input settings.
TEST(WaylandDesktopSettingsTest, NaturalScrollingAndThePointersThemeAreReadAsTheDesktopsTellThem) {
    struct Case {
        const char* inputs;
        std::optional<bool> natural;
    };
    for (const auto& [inputs, natural] : std::vector<Case>{
             {R"([{"type":"touchpad","libinput":{"natural_scroll":"enabled"}}])", true},
             {R"([{"type":"touchpad","libinput":{"natural_scroll":"disabled"}},
                 {"type":"pointer","libinput":{"natural_scroll":"enabled"}}])", false},
             {R"([{"type":"touchpad","libinput":{"natural_scroll":"disabled"}},
                 {"type":"touchpad","libinput":{"natural_scroll":"enabled"}}])", true},
             {R"([{"type":"keyboard","libinput":{"send_events":"enabled"}}])", std::nullopt},
             {R"([{"type":"touchpad","libinput":{"natural_scroll":true}}, 3, null])", std::nullopt},
             {R"({"type":"touchpad"})", std::nullopt},
             {"[{", std::nullopt}})
        EXPECT_EQ(WaylandDesktopSettings::swayNaturalScrolling(inputs), natural) << inputs;

    auto kde = WaylandDesktopSettings::fromKdeInput(
        "[Libinput][1267][12410][ELAN Touchpad]\nNaturalScroll=true\n\n[Libinput][1133][49291][Mouse]\n"
        "NaturalScroll=false\n\n[Mouse]\ncursorSize=48\ncursorTheme=breeze_cursors\n");
    EXPECT_EQ(kde.naturalScrolling, true);
    EXPECT_EQ(kde.cursor, (WaylandCursorStyle{"breeze_cursors", 48}));
    kde = WaylandDesktopSettings::fromKdeInput("[Mouse]\ncursorSize=100000\n");
    EXPECT_EQ(kde.naturalScrolling, std::nullopt);
    EXPECT_EQ(kde.cursor, WaylandCursorStyle{});
}

// Under Xwayland on GNOME idle time comes from mutter itself, which hears of all input (X hears
// only of what goes to X windows).
TEST(MutterIdleTest, IdleTimeComesFromTheCompositorAndFollowsItsPointer) {
    if (!TestCompositor::available(TestCompositor::Kind::mutter))
        GTEST_SKIP() << "mutter or Xwayland is not installed: the test is skipped";
    SystemRunLoop loop;
    pelko::testing::PrivateBus bus(loop);
    ASSERT_FALSE(bus.address().empty());
    std::string error;
    auto mutter = TestCompositor::start(TestCompositor::Kind::mutter, {.xwayland = false, .sessionBus = bus.address()},
                                        &error);
    if (!mutter) GTEST_SKIP() << "mutter cannot start here: " << error;
    pelko::testing::MutterInput pointer(bus.address(), {width, height});
    ASSERT_TRUE(pointer.isReady()) << pointer.error();
    pelko::testing::ScopedEnv session("DBUS_SESSION_BUS_ADDRESS", bus.address().c_str());
    auto idle = MutterIdleMonitor::make(loop);
    ASSERT_TRUE(idle);
    ASSERT_TRUE(loop.runWhileWaiting([&] { return idle->secondsSinceLastEvent() >= 1; }, 10));
    pointer.moveTo({500, 500});
    EXPECT_TRUE(loop.runWhileWaiting([&] { return idle->secondsSinceLastEvent() < 0.5; }, 5));
}

}  // namespace
}  // namespace pelko::platform
