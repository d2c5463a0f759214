// The calculator, launcher, teleprompter and breathing pages as a user meets them through a
// host: typing a sum and Return, the keypad, tiles and the add menu, starting, pausing and
// finishing a reading with the notch held open, and the breath's phases and ticks. Pictures
// of each.
#include <gtest/gtest.h>

#include "addons/page_test_support.h"
#include "core/settings.h"
#include "more_addons/breathe_page.h"
#include "more_addons/calculator_page.h"
#include "more_addons/launcher_page.h"
#include "more_addons/teleprompter_page.h"
#include "platform/keys.h"
#include "platform/memory/memory_idle_inhibitor.h"
#include "platform/pasteboard.h"
#include "platform/run_loop.h"
#include "platform/sound.h"
#include "platform/testing/test_env.h"
#include "platform/ui/offscreen_host.h"
#include "platform/ui/testing/picture_test.h"
#include "platform/workspace.h"

namespace pelko {
namespace {

using namespace ui;
using namespace ui::testing;
using namespace pelko::testing;

// The base for the page tests. Members are built in the order they stand, so the settings come
// after their store and the host after its loop. The constructor shares them before a derived
// fixture builds its own members.
struct PageTest : ::testing::Test {
    // The clock starts at a fixed moment and the tests move it with advance(), so timings and
    // pictures come out the same on each run.
    platform::ManualRunLoop loop{1'797'336'000};
    std::unique_ptr<platform::Defaults> defaults = platform::Defaults::inMemory();
    Settings settings{*defaults};
    OffscreenHost host{2, {}, &loop};
    platform::MemoryPasteboard board;
    PageTest() {
        platform::RunLoop::setMain(&loop);
        Settings::setShared(&settings);
        platform::Pasteboard::setGeneral(&board);
    }
    // The shared pointers are cleared while the objects behind them still exist, as the members
    // are destroyed after this body.
    ~PageTest() override {
        platform::Pasteboard::setGeneral(nullptr);
        Settings::setShared(nullptr);
        platform::RunLoop::setMain(nullptr);
    }
    // Draws the page inside the notch. The tests draw again after a change before they look for a
    // label or press one, so that the host holds the current views.
    Bitmap show(const View& page) { return host.render(inNotch(page), kInNotch); }
    std::optional<Point> find(const std::string& label) { return centreOfLabelled(host, label); }
    bool press(const std::string& label) { return pressLabelled(host, label); }
    void type(const std::string& s) { typeKeys(host, s); }
};

// MARK: Calculator

struct CalculatorPageTest : PageTest {
    CalculatorTape tape;
    int closes = 0;
    // Each call builds a new page around the same tape, so what was typed is kept between draws.
    View page() {
        return CalculatorPage{tape, [this] { ++closes; }}.body();
    }
};

TEST_F(CalculatorPageTest, TypingASumAndReturnShowsTheAnswerAndTheTape) {
    show(page());
    // Pressing the field gives it the keyboard, which typing needs.
    ASSERT_TRUE(press("Sum"));
    type("2+3*4");
    show(page());
    EXPECT_EQ(tape.text.get(), "2+3*4");
    // The product comes first: 3 * 4 = 12, and 2 + 12 = 14.
    EXPECT_EQ(tape.answer(), "14");
    // Return puts the answer in place of the sum and adds one line to the tape.
    host.keyDown({platform::Keysym::returnKey, {}, 0});
    EXPECT_EQ(tape.text.get(), "14");
    ASSERT_EQ(tape.past->size(), 1u);
    // Escape in the field reaches the page's close request, which the fixture counts.
    host.keyDown({platform::Keysym::escape, {}, 0});
    EXPECT_EQ(closes, 1);
    tape.text = "128 + 15%";
    EXPECT_TRUE(matchesReference(show(page()), "more_addons/testdata/calculator_page.png"));
}

TEST_F(CalculatorPageTest, TheKeypadAndCopy) {
    show(page());
    // The keypad's times key carries the multiplication sign, not the asterisk that is typed: 7
    // times 6 gives 42.
    for (const char* k : {"7", "\u00D7", "6", "="}) ASSERT_TRUE(press(k)) << k;
    EXPECT_EQ(tape.text.get(), "42");
    board.writeString("before");
    // A sum without its last number has no answer, so Copy must leave the pasteboard as it was.
    tape.text = "2+";
    show(page());
    ASSERT_TRUE(press("Copy"));
    EXPECT_EQ(board.string, "before") << "a sum that does not read copies nothing";
    tape.text = "2+3";
    show(page());
    ASSERT_TRUE(press("Copy"));
    EXPECT_EQ(board.string, "5");
}

// Picked from the tape, an answer joins the text and the field takes the keyboard with its caret
// after it: typed digits follow the answer, whether the field had the keyboard before (its caret
// moved to the start) or the sum was made on the keypad.
TEST_F(CalculatorPageTest, DigitsTypedAfterATapeLineFollowItsAnswer) {
    show(page());
    // The equals key leaves "5" as the text and "2+3 = 5" on the tape. Picking that line adds its
    // answer, giving "55", and a typed 1 makes "551".
    for (const char* k : {"2", "+", "3", "="}) ASSERT_TRUE(press(k)) << k;
    show(page());
    EXPECT_TRUE(host.focusedField().empty()) << "the keypad leaves the field without the keyboard";
    ASSERT_TRUE(press("2+3 = 5"));
    show(page());
    EXPECT_EQ(tape.text.get(), "55");
    type("1");
    EXPECT_EQ(tape.text.get(), "551");
    // Home moves the caret to the start. The picked answer still goes to the end, giving "5515",
    // and the caret follows it, so the 2 makes "55152" and not "25515".
    host.keyDown({platform::Keysym::home, {}, 0});
    ASSERT_TRUE(press("2+3 = 5"));
    show(page());
    type("2");
    EXPECT_EQ(tape.text.get(), "55152");
}

// MARK: Launcher

struct LauncherPageTest : PageTest {
    Launcher launcher{*defaults};
    int closes = 0;
    platform::RecordingWorkspace workspace;
    LauncherPageTest() {
        launcher.isDemo = true;
        // Launches are recorded here, so pressing a tile starts no program.
        platform::Workspace::setShared(&workspace);
    }
    ~LauncherPageTest() override { platform::Workspace::setShared(nullptr); }
    View page() {
        // The last argument lists the installed apps. An empty list keeps the page independent of
        // the machine the test runs on.
        return LauncherPage{launcher, [this] { ++closes; }, [] { return std::vector<platform::DesktopEntry>{}; }}
            .body();
    }
};

TEST_F(LauncherPageTest, EmptyShowsTheHintThenTheFailureInstead) {
    show(page());
    EXPECT_TRUE(find("Add your favourite apps, and shortcuts from ~/.config/pelko/shortcuts."));
    EXPECT_TRUE(find("Add an app or shortcut"));
    // The failure takes the hint's place and is not shown beside it, hence the check that the hint
    // has gone.
    launcher.failed = Launcher::failureText("Morning");
    show(page());
    EXPECT_FALSE(find("Add your favourite apps, and shortcuts from ~/.config/pelko/shortcuts."));
    EXPECT_TRUE(find("\u201CMorning\u201D didn't finish."));
    EXPECT_TRUE(matchesReference(show(page()), "more_addons/testdata/launcher_failed.png"));
}

TEST_F(LauncherPageTest, AnAppTileOpensTheEntryAndClosesTheNotch) {
    using Item = Launcher::Item;
    launcher.items = {Item::app("/usr/share/applications/Calendar.desktop"), Item::shortcut("Morning")};
    // Marks the shortcut as running for the picture; its tile can still be pressed further down.
    launcher.running = {"Morning"};
    EXPECT_TRUE(matchesReference(show(page()), "more_addons/testdata/launcher_running.png"));
    // The tile is labelled with the entry's file name without its extension.
    ASSERT_TRUE(press("Calendar"));
    EXPECT_EQ(workspace.launchedEntries,
              std::vector<std::filesystem::path>{"/usr/share/applications/Calendar.desktop"});
    EXPECT_EQ(closes, 1);
    ASSERT_TRUE(press("Morning"));
    EXPECT_EQ(closes, 1) << "a shortcut keeps the notch open";
    // The menu is read straight from a page, without drawing it. With no shortcuts to list, the
    // submenu holds a single disabled line that says where to put them.
    auto menu = LauncherPage{launcher, {}, [] { return std::vector<platform::DesktopEntry>{}; }}.addMenu();
    ASSERT_EQ(menu.size(), 2u);
    EXPECT_EQ(menu[1].title, "Shortcut");
    ASSERT_EQ(menu[1].submenu.size(), 1u);
    EXPECT_EQ(menu[1].submenu[0].title, "None yet. Put a program in ~/.config/pelko/shortcuts.");
    EXPECT_TRUE(menu[1].submenu[0].disabled);
}

// MARK: Teleprompter

struct TeleprompterPageTest : PageTest {
    // Stands before the prompter, so it is destroyed after it.
    platform::MemoryIdleInhibitor inhibitor;
    Teleprompter prompter{*defaults};
    Published<bool> holdsOpen{nullptr, false};
    TeleprompterPageTest() { platform::IdleInhibitor::setShared(&inhibitor); }
    ~TeleprompterPageTest() override { platform::IdleInhibitor::setShared(nullptr); }
    // The close request is empty, which the page allows: it checks before calling it.
    View page() { return TeleprompterPage{prompter, holdsOpen, {}, loop}.body(); }
};

TEST_F(TeleprompterPageTest, WritingStartReadingAndTheEnd) {
    EXPECT_TRUE(matchesReference(show(page()), "more_addons/testdata/teleprompter_empty.png"));
    EXPECT_EQ(TeleprompterPage::readingTime(prompter), "");
    std::string script = "word";
    for (int i = 1; i < 130; ++i) script += " word";
    prompter.script = script;
    prompter.pace = 130;
    EXPECT_EQ(TeleprompterPage::readingTime(prompter), "1:00");
    prompter.pace = 80;  // 97.5 s rounds up
    EXPECT_EQ(TeleprompterPage::readingTime(prompter), "1:38");
    prompter.pace = 130;
    show(page());
    ASSERT_TRUE(press("Start"));
    EXPECT_TRUE(prompter.isRunning.get());
    show(page());
    EXPECT_TRUE(holdsOpen.get()) << "a reading holds the notch open";
    // A third of the way: 20 of the 60 seconds that 130 words take at 130 a minute.
    loop.advance(20);
    show(page());
    ASSERT_TRUE(press("Pause"));
    EXPECT_TRUE(prompter.isPaused.get());
    show(page());
    loop.advance(1);
    show(page());
    // No deadline means that the host has no further frame to draw; a timeline left running would
    // show up here.
    EXPECT_FALSE(host.nextDeadline()) << "a paused roll does not redraw";
    // The time spent paused must not move the text, so the picture still shows the script at 20
    // seconds.
    loop.advance(100);
    EXPECT_TRUE(matchesReference(show(page()), "more_addons/testdata/teleprompter_paused.png"));
    ASSERT_TRUE(press("Resume"));
    show(page());
    ASSERT_TRUE(host.nextDeadline());
    EXPECT_NEAR(*host.nextDeadline() - loop.uptime(), 1.0 / 60, 1e-6) << "at most 60 redraws a second";
    // 20 + 41 = 61 seconds of reading, just past the end; the 101 seconds of the pause do not
    // count.
    loop.advance(41);
    show(page());
    // The last frame posts the stop instead of making it, so the loop has to run before the
    // reading is over.
    loop.runUntilIdle();
    EXPECT_FALSE(prompter.isRunning.get()) << "the end stops the reading";
    show(page());
    EXPECT_FALSE(holdsOpen.get());
    EXPECT_EQ(inhibitor.count(), 0u);
}

TEST_F(TeleprompterPageTest, LeavingThePageEndsTheReading) {
    prompter.script = "a few words to read";
    show(page());
    // Started through the model and not the button: the hold must follow the model, however a
    // reading begins.
    prompter.start(loop.now());
    show(page());
    EXPECT_TRUE(holdsOpen.get());
    // Drawing another view takes the page off the screen, and its disappearing ends the reading
    // and lets go of the notch.
    show(EmptyView());
    EXPECT_FALSE(prompter.isRunning.get());
    EXPECT_FALSE(holdsOpen.get());
}

// MARK: Breathing

struct RecordingHaptics final : platform::Haptics {
    // Counts the ticks whatever their pattern, since the tests ask just how many there were.
    void perform(platform::HapticPattern) override { ++ticks; }
    int ticks = 0;
};

struct BreathePageTest : PageTest {
    RecordingHaptics haptics;
    BreathePageTest() { platform::Haptics::setShared(&haptics); }
    ~BreathePageTest() override { platform::Haptics::setShared(nullptr); }
    View page() { return BreathePage{settings, loop}.body(); }
};

TEST_F(BreathePageTest, TheRhythm) {
    struct Row {
        double t;
        bool in;
        double level;
    };
    // A breath lasts ten seconds, four in and six out. At 7 three of the six seconds out have
    // passed, so the level is 0.5. A turn belongs to the phase it begins: at 4 the level is 1 and
    // the breath already goes out. 14 is 4 seconds into the second breath and gives the same.
    for (Row r : {Row{2, true, 0.5}, {4, false, 1}, {7, false, 0.5}, {10, true, 0}, {14, false, 1}}) {
        auto b = BreathePage::breath(r.t);
        EXPECT_EQ(b.breathingIn, r.in) << r.t;
        EXPECT_NEAR(b.level, r.level, 1e-12) << r.t;
    }
}

TEST_F(BreathePageTest, StartTicksAtEachTurnAndStopIsIdleAtOnce) {
    EXPECT_TRUE(matchesReference(show(page()), "more_addons/testdata/breathe_idle.png"));
    EXPECT_TRUE(find("Slow breaths: in for four, out for six."));
    EXPECT_FALSE(host.nextDeadline()) << "idle does not redraw";
    ASSERT_TRUE(press("Start"));
    // Two seconds, drawn frame by frame as on a screen, so that each turn is met by a frame close
    // to it and not jumped over.
    for (int i = 0; i < 2 * 60; ++i) {
        loop.advance(1.0 / 60);
        show(page());
    }
    EXPECT_TRUE(find("Breathe in"));
    EXPECT_TRUE(matchesReference(show(page()), "more_addons/testdata/breathe_in.png"));
    EXPECT_EQ(haptics.ticks, 0) << "starting makes no tick";
    // Twelve more seconds make 14, which takes in the turns at 4, 10 and 14.
    for (int i = 0; i < 12 * 60; ++i) {
        loop.advance(1.0 / 60);
        show(page());
    }
    EXPECT_EQ(haptics.ticks, 3) << "at 4, 10 and 14 s";
    EXPECT_TRUE(find("Breathe out"));
    ASSERT_TRUE(press("Stop"));
    show(page());
    // The idle title is back on the first draw after Stop, without waiting for the breath to end.
    EXPECT_TRUE(find("Breathe"));
    settings.haptics = false;
    ASSERT_TRUE(press("Start"));
    // Five seconds take in the turn at 4, which would bring the count to 4 if the setting were
    // ignored.
    for (int i = 0; i < 5 * 60; ++i) {
        loop.advance(1.0 / 60);
        show(page());
    }
    EXPECT_EQ(haptics.ticks, 3) << "none with the setting off";
}

}  // namespace
}  // namespace pelko
