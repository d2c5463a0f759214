// The search window's rules against a memory window server: which window it is, when it has
// settled, where it goes, what is remembered and logged, and the way back.
#include "monitors/spotlight_window.h"

#include <gtest/gtest.h>

#include "platform/defaults.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "platform/running_apps.h"
#include "platform/screens.h"

namespace pelko {
namespace {

using Window = SpotlightWindow::WindowServer::Window;

// Puts a hand-driven loop, in-memory defaults and a memory window server behind the global slots
// for each test. Time passes only when a test advances the loop, so a wait can be stopped at a
// chosen moment.
struct SpotlightTest : ::testing::Test {
    platform::ManualRunLoop loop;
    std::unique_ptr<platform::Defaults> defaults = platform::Defaults::inMemory("spotlight");
    platform::MemoryRunningApps apps;
    platform::MemoryScreens screens;
    MemoryWindowServer server;

    void SetUp() override {
        platform::RunLoop::setMain(&loop);
        platform::Defaults::setStandard(defaults.get());
        // Process 300 is an owner of the search window; 200 is a stranger whose windows must be
        // ignored.
        apps.apps = {{200, "com.apple.finder", "/f"}, {300, "com.apple.Spotlight", "/s"}};
        platform::RunningApps::setShared(&apps);
        platform::ScreenInfo laptop, display;
        // The narrower of the two screens, so it sets the width limit: 1209.6.
        laptop.frame = Rect(0, 0, 1512, 982);
        display.frame = Rect(1512, 0, 2560, 1440);
        screens.setScreens({laptop, display});
        platform::ScreensService::setShared(&screens);
        SpotlightWindow::setWindowServer(&server);
        // The log is a real file that outlives a test, so lines left by an earlier one would be
        // found by logged().
        std::filesystem::remove(log());
    }
    void TearDown() override {
        // The slots hold plain pointers to members of this fixture, so they are reset before those
        // members are destroyed.
        SpotlightWindow::setWindowServer(nullptr);
        platform::ScreensService::setShared(nullptr);
        platform::RunningApps::setShared(nullptr);
        platform::Defaults::setStandard(nullptr);
        platform::RunLoop::setMain(nullptr);
    }
    static std::filesystem::path log() { return platform::paths::logs() / "pelko.log"; }
    static std::string logged() { return platform::readFile(log()).value_or(""); }
    // Replaces the whole list with one window, whose Accessibility handle is 7.
    void show(Rect bounds, int layer = 25, int pid = 300) { server.windows = {{{pid, layer, bounds}, 7}}; }
};

TEST_F(SpotlightTest, TheSearchWindowIsAnOwnersWindowAboveTheNormalLayerAndTallerThan40) {
    EXPECT_FALSE(SpotlightWindow::frame());
    // Each of the first three entries breaks exactly one rule. The fourth passes the height bound
    // by a single point and wins over the fifth because it stands further front.
    server.windows = {{{300, 0, Rect(1, 1, 600, 60)}, 1},   // the normal layer
                      {{300, 25, Rect(2, 2, 600, 40)}, 2},  // only 40 high
                      {{200, 25, Rect(3, 3, 600, 60)}, 3},  // another owner
                      {{300, 25, Rect(4, 4, 600, 41)}, 4},
                      {{300, 25, Rect(5, 5, 600, 60)}, 5}};
    EXPECT_EQ(SpotlightWindow::frame(), Rect(4, 4, 600, 41));
    // A list that cannot be read counts as no window, even though the entries are still there.
    server.readable = false;
    EXPECT_FALSE(SpotlightWindow::frame());
}

TEST_F(SpotlightTest, OwnersAndLimits) {
    // Added behind the Spotlight process, so the expected {400, 300} shows that the identifier
    // decides the order.
    apps.apps.push_back({400, "com.apple.campo", "/c"});
    EXPECT_EQ(SpotlightWindow::processes(), (std::vector<int>{400, 300}));
    EXPECT_DOUBLE_EQ(SpotlightWindow::widthLimit(), 1209.6);
    screens.setScreens({});
    EXPECT_EQ(SpotlightWindow::widthLimit(), 800);
    EXPECT_EQ(SpotlightWindow::targetX(756, 680), 416);
    EXPECT_EQ(SpotlightWindow::targetX(756, 681), 416);  // 415.5 rounds away from zero
    EXPECT_EQ(SpotlightWindow::storedPoint({612, 33.5}), "{612, 33.5}");
    EXPECT_EQ(SpotlightWindow::parseStoredPoint("{612, 33.5}"), (Point{612, 33.5}));
    EXPECT_FALSE(SpotlightWindow::parseStoredPoint("612, 33"));
    EXPECT_EQ(SpotlightWindow::describedPoint({612, 33}), "(612.0, 33.0)");
    EXPECT_EQ(SpotlightWindow::describedPoint({415.5, -2}), "(415.5, -2.0)");
}

TEST_F(SpotlightTest, PlacingRemembersTheFirstOriginMovesItAndLogs) {
    show(Rect(416, 200, 680, 60));
    // A width of 680 is under the limit, so everything happens inside this call and the loop is
    // not advanced. The target x is 756 - 340 = 416, where the window already is; only the top
    // differs, 200 against 33.
    SpotlightWindow::placeWhenSettled(756, 33);
    EXPECT_EQ(defaults->stringForKey(SpotlightWindow::originKey), "{416, 200}");
    EXPECT_EQ(server.moves, (std::vector<MemoryWindowServer::Move>{{300, 7, {416, 33}}}));
    EXPECT_NE(logged().find("Spotlight settled at (416.0, 200.0), target (416.0, 33.0), moving it\n"),
              std::string::npos);

    // Within a point of the target: not written, and the first origin stays.
    server.windows[0].window.bounds.origin = {416.6, 33.9};
    // The window is now off by 0.6 and 0.9, both within the tolerance of one point.
    SpotlightWindow::placeWhenSettled(756, 33);
    EXPECT_EQ(server.moves.size(), 1u);
    // The line break in the searched text matters: the first placement's line goes on with ",
    // moving it" after the same target and would not match.
    EXPECT_NE(logged().find("target (416.0, 33.0)\n"), std::string::npos);
    EXPECT_EQ(defaults->stringForKey(SpotlightWindow::originKey), "{416, 200}");

    // The restore puts it back there and forgets it.
    SpotlightWindow::restoreOriginalPosition();
    EXPECT_EQ(server.moves.back(), (MemoryWindowServer::Move{300, 7, {416, 200}}));
    EXPECT_FALSE(defaults->object(SpotlightWindow::originKey));
    // The origin was forgotten by the first restore, so this one returns before looking for a
    // window.
    SpotlightWindow::restoreOriginalPosition();
    EXPECT_EQ(server.moves.size(), 2u);
}

TEST_F(SpotlightTest, AWideWindowIsWaitedForUntilItNarrowsOrTheTimeIsUp) {
    // 1300 is over the limit of 1209.6, so the window counts as still unsettled.
    show(Rect(0, 0, 1300, 60));
    auto wait = SpotlightWindow::placeWhenSettled(756, 33);
    loop.advance(0.5);
    EXPECT_TRUE(server.moves.empty());
    server.windows[0].window.bounds.size.width = 680;
    // Longer than one poll of 16 ms, so at least one look sees the narrowed window.
    loop.advance(0.02);
    EXPECT_EQ(server.moves.size(), 1u);

    show(Rect(0, 0, 1300, 60));
    wait = SpotlightWindow::placeWhenSettled(756, 33);
    loop.advance(1.7);
    // Narrowing after the deadline goes unnoticed, because the timer has already ended.
    server.windows[0].window.bounds.size.width = 680;
    loop.advance(1);
    EXPECT_EQ(server.moves.size(), 1u);  // given up at 1.6 s

    wait = SpotlightWindow::placeWhenSettled(756, 33);
    // Nothing is left to cancel: the window was narrow when the call came, and the move was made
    // before the handle was returned.
    wait.cancel();
    EXPECT_EQ(server.moves.size(), 2u);  // already settled: placed at once
    show(Rect(0, 0, 1300, 60));
    // Cleared so that the last check sees only what the cancelled wait might write.
    std::filesystem::remove(log());
    wait = SpotlightWindow::placeWhenSettled(756, 33);
    wait.cancel();
    server.windows[0].window.bounds.size.width = 680;
    loop.advance(1);
    EXPECT_EQ(server.moves.size(), 2u);  // a cancelled wait moves and logs nothing
    EXPECT_EQ(logged(), "");
}

TEST_F(SpotlightTest, WithoutAnAccessibilityWindowTheLineIsStillLogged) {
    server.windows = {{{300, 25, Rect(10, 10, 600, 60)}, 7}};
    apps.apps = {{300, "com.apple.Spotlight", "/s"}};
    // Lists the windows but gives no Accessibility handles, so a frame is found while nothing can
    // be moved. Any attempt to set a position fails the test.
    struct NoAccess final : SpotlightWindow::WindowServer {
        MemoryWindowServer& inner;
        explicit NoAccess(MemoryWindowServer& s) : inner(s) {}
        std::optional<std::vector<Window>> onScreenWindows() override { return inner.onScreenWindows(); }
        std::vector<int> accessibilityWindows(int) override { return {}; }
        void setPosition(int, int, Point) override { ADD_FAILURE(); }
    } noAccess{server};
    SpotlightWindow::setWindowServer(&noAccess);
    // The origin is stored before the Accessibility window is asked for, which gives the restore
    // below something to remove.
    SpotlightWindow::placeWhenSettled(756, 33);
    EXPECT_NE(logged().find(", moving it"), std::string::npos);
    SpotlightWindow::restoreOriginalPosition();
    EXPECT_FALSE(defaults->object(SpotlightWindow::originKey));  // removed also without a window
}

TEST_F(SpotlightTest, RestoringWithoutASettledWindowKeepsTheOrigin) {
    defaults->set(SpotlightWindow::originKey, std::string("{10, 20}"));
    auto wait = SpotlightWindow::restoreOriginalPosition();
    // Past the 1.6 s deadline. The callback then receives no frame and returns before it reaches
    // the removal.
    loop.advance(2);
    EXPECT_TRUE(defaults->object(SpotlightWindow::originKey));
    EXPECT_TRUE(server.moves.empty());
}

// Linux has no search window: the standing server lists none.
TEST(SpotlightStandingTest, FindsNoWindowAndDoesNothing) {
    // Runs outside the fixture, so the standing window server answers.
    EXPECT_FALSE(SpotlightWindow::frame());
    auto wait = SpotlightWindow::restoreOriginalPosition();
    EXPECT_FALSE(wait.isActive());
}

}  // namespace
}  // namespace pelko
