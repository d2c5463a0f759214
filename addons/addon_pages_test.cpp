// The focus, stats and notes pages as a user meets them through a host: the phase choice, the
// dial and its buttons, the sparkline, sampling that follows the page, typing into the note
// with its placeholder, Escape and the save when the page goes. Pictures of each.
#include <gtest/gtest.h>

#include <cmath>

#include "addons/focus_page.h"
#include "addons/notes_page.h"
#include "addons/page_test_support.h"
#include "addons/stats_page.h"
#include "clock/clock_state.h"
#include "core/settings.h"
#include "platform/defaults.h"
#include "platform/files.h"
#include "platform/keys.h"
#include "platform/locale_text.h"
#include "platform/pasteboard.h"
#include "platform/run_loop.h"
#include "platform/testing/test_env.h"
#include "platform/ui/offscreen_host.h"
#include "platform/ui/testing/picture_test.h"

namespace pelko {
namespace {

using namespace ui;
using namespace ui::testing;
using namespace pelko::testing;
using Phase = FocusTimer::Phase;

// A host on the test loop's clock, with the open notch's surroundings.
struct PageTest : ::testing::Test {
    // Pinned to UTC because the page writes clock times in the current zone, while the tests build
    // the expected text with TimeZone::utc().
    pelko::testing::ScopedEnv zone{"TZ", "UTC"};
    platform::ManualRunLoop loop{1'797'336'000};  // 2026-12-15 12:00 UTC
    std::unique_ptr<platform::Defaults> defaults = platform::Defaults::inMemory();
    // Built from *defaults, so it has to be declared after it. The host takes the loop's address
    // in the same way.
    Settings settings{*defaults};
    OffscreenHost host{2, {}, &loop};

    // The shared settings point at this fixture's own member, so the destructor clears the pointer
    // before the members are destroyed.
    PageTest() { Settings::setShared(&settings); }
    ~PageTest() override { Settings::setShared(nullptr); }
    // Each call draws into the same host, so the new page replaces the one before. find and press
    // look at what was drawn last, so a test calls show again after a change of state before it
    // looks for a label.
    Bitmap show(const View& page) { return host.render(inNotch(page), kInNotch); }
    std::optional<Point> find(const std::string& label) { return centreOfLabelled(host, label); }
    bool press(const std::string& label) { return pressLabelled(host, label); }
};

// MARK: Focus

struct FocusPageTest : PageTest {
    FocusTimer focus{loop};
    TapeModel work{loop}, rest{loop};
    // The page is a throwaway value and the state lives in the timer and the tapes. The tape is
    // chosen by the phase at the moment of the call, so a page built before a phase change would
    // keep the wrong one.
    View page() { return FocusPage{focus, settings, focus.phase.get() == Phase::work ? work : rest}.body(loop.now()); }
};

TEST_F(FocusPageTest, ThePhaseIsChosenOnlyWhileNothingRunsAndTheStartButtonNamesIt) {
    show(page());
    EXPECT_TRUE(find("Start Focus"));
    EXPECT_FALSE(FocusPage::count(0));
    EXPECT_EQ(FocusPage::count(1), "1 session done");
    EXPECT_EQ(FocusPage::count(3), "3 sessions done");
    // Choosing a phase only sets it. The timer starts with the button, which is why the page is
    // drawn again first: its label has to change to "Start Break".
    ASSERT_TRUE(press("Break"));
    EXPECT_EQ(focus.phase.get(), Phase::rest);
    show(page());
    ASSERT_TRUE(press("Start Break"));
    EXPECT_TRUE(focus.isRunning());
    // The loop's clock has not moved since the press, so the whole break of 300 s is still left.
    EXPECT_EQ(focus.remaining(loop.now()), 5 * 60);
    show(page());
    EXPECT_FALSE(find("Focus"));  // the running layout has no phase choice
    EXPECT_TRUE(find("Pause"));
}

TEST_F(FocusPageTest, PauseResumeAndStopFromTheDial) {
    focus.start(Phase::work, 1500);
    loop.advance(300);
    show(page());
    // The end is start plus length, 12:00 + 1500 s = 12:25, and the 300 s already run do not move
    // it.
    EXPECT_EQ((FocusPage{focus, settings, work}.detail()),
              "Until " + platform::shortTimeText(1'797'336'000 + 1500, platform::TimeZone::utc()));
    ASSERT_TRUE(press("Pause"));
    EXPECT_FALSE(focus.isRunning());
    show(page());
    EXPECT_EQ((FocusPage{focus, settings, work}.detail()), "Paused");
    ASSERT_TRUE(press("Resume"));
    EXPECT_TRUE(focus.isRunning());
    show(page());
    ASSERT_TRUE(press("Stop"));
    // isRunning turns false on a pause as well, so the stop is judged by isActive.
    EXPECT_FALSE(focus.isActive());
    show(page());
    EXPECT_TRUE(find("Start Focus"));
}

TEST_F(FocusPageTest, TheRingIsTheShareLeftAndFullWhenItRanLongerThanItsSetting) {
    focus.start(Phase::work, 3000);  // twice the 25 minutes
    // The share is the time left over the phase's set length, held between 0 and 1. With 3000 s
    // against 1500 it would be 2 and is cut to 1; after 2250 s, 750 / 1500 gives 0.5; after 4000 s
    // the time is up and it is 0.
    EXPECT_EQ(FocusPage::share(focus, loop.now()), 1);
    EXPECT_EQ(FocusPage::share(focus, loop.now() + 2250), 0.5);
    EXPECT_EQ(FocusPage::share(focus, loop.now() + 4000), 0);
    focus.stop();
    EXPECT_EQ(FocusPage::share(focus, loop.now()), 1);
    // The time on it rounds up to whole seconds.
    focus.start(Phase::work, 0.4);
    EXPECT_EQ(ClockState::format(focus.remaining(loop.now())), "0:01");
}

TEST_F(FocusPageTest, Pictures) {
    focus.finished = 2;
    EXPECT_TRUE(matchesReference(show(page()), "addons/testdata/focus_setter.png"));
    focus.start(Phase::rest, 300);
    // 300 - 78 leaves 222 s, so the paused picture shows 3:42 and a ring 0.74 full.
    loop.advance(78);
    focus.pause();
    EXPECT_TRUE(matchesReference(show(page()), "addons/testdata/focus_paused_break.png"));
    focus.resume();
    FocusActivity activity{focus, 185, 74};
    EXPECT_TRUE(matchesReference(
        host.render(activity.body(loop.now()).frame(333, 32).background(View(ui::Color::black)), {333, 32}),
        "addons/testdata/focus_activity.png"));
}

// MARK: Stats

struct StatsPageTest : PageTest {
    SystemStats::Readings readings() {
        SystemStats::Readings r;
        // A braced list is evaluated left to right, so ticks has grown before it is doubled: (100,
        // 200), then (200, 400). Between two readings the pair moves by 100 and 200, which makes
        // the 50% the page shows.
        r.cpuTicks = [this] { return std::optional<SystemStats::Ticks>({ticks += 100, ticks * 2}); };
        r.memoryUsed = [] { return std::optional<double>(4.0 * (1u << 30)); };
        r.memoryTotal = [] { return std::optional<double>(16.0 * (1u << 30)); };
        return r;
    }
    // Declared before stats, whose reading function uses it, so that it is set before the first
    // reading can run.
    uint64_t ticks = 0;
    SystemStats stats{loop, readings()};
};

TEST_F(StatsPageTest, ShowingThePageSamplesAndTwoPagesStopOnlyWhenBothHaveGone) {
    // A second host on the same loop, so that two pages show one SystemStats at once.
    OffscreenHost other{1, {}, &loop};
    show(StatsPage{stats}.body());
    EXPECT_TRUE(stats.isSampling());
    other.render(StatsPage{stats}.body(), {400, 140});
    // Drawing something else in the host takes its page away. The other host still shows one, so
    // sampling has to go on.
    show(View(ui::Color::black));  // the first page goes
    loop.advance(2);
    EXPECT_TRUE(stats.isSampling());
    EXPECT_EQ(stats.cpuHistory->size(), 2u);
    other.render(View(ui::Color::black), {400, 140});
    EXPECT_FALSE(stats.isSampling());
    loop.advance(0.3);
    show(StatsPage{stats}.body());
    EXPECT_TRUE(find("Processor, 50%"));
    EXPECT_TRUE(find("Memory, 4 of 16 GB"));
    // The label carries the figure as well, but the help found at its centre is the name alone.
    EXPECT_EQ(host.helpAt(*find("Download speed, 0 bytes/s")), "Download speed");
}

TEST(SparklineTest, NewestOnTheRightClampedToTheRectangle) {
    // The rectangle runs from x 10 to x 400. With a capacity of 40 there are 39 gaps, so
    // neighbouring points are 390 / 39 = 10 apart, counted back from the right edge.
    Rect r{10, 0, 390, 40};
    auto points = [&](std::vector<double> values) {
        std::vector<Point> out;
        Path path = Sparkline{std::move(values), 40}.path(r);
        for (auto& e : path.elements()) out.push_back(e.p);
        return out;
    };
    EXPECT_TRUE(points({}).empty());
    EXPECT_EQ(points({0.5}), (std::vector<Point>{{400, 20}}));  // one point: nothing to stroke
    // Values are clamped to 0..1 and y grows downwards: 1.5 becomes 1 and sits at y 0, -1 becomes
    // 0 and sits at y 40. A NaN is drawn as 0, so it cannot break the path.
    EXPECT_EQ(points({1.5, -1, std::nan("")}), (std::vector<Point>{{380, 0}, {390, 40}, {400, 40}}));
    auto full = points(std::vector<double>(40, 0.25));
    EXPECT_DOUBLE_EQ(full.front().x, 10);
    EXPECT_DOUBLE_EQ(full.back().x, 400);
    EXPECT_EQ(points({0, 1}).size(), 2u);
    Path two = Sparkline{{0, 1}, 2}.path(r);
    EXPECT_DOUBLE_EQ(two.elements()[0].p.x, 10);  // a capacity of two spans the width
}

TEST(StatsPageTextTest, GigabytesAndSizes) {
    // Memory is divided by 2^30, so 17179869184 is exactly 16, and a whole number is written
    // without decimals. StatsPage::size counts in thousands instead.
    EXPECT_EQ(StatsPage::gigabytes(17179869184.0), "16");
    EXPECT_EQ(StatsPage::gigabytes(12.5 * (1u << 30)), "12.5");
    EXPECT_EQ(StatsPage::gigabytes(0), "0");
    EXPECT_EQ(StatsPage::size(0), "0 bytes");
    EXPECT_EQ(StatsPage::size(std::nan("")), "0 bytes");
}

TEST_F(StatsPageTest, Picture) {
    stats.isDemo = true;
    stats.now = SystemStats::Sample{0.34, 1.14e10, 17179869184.0, 2.12e11, 4.94e11, 2.4e6, 180'000};
    std::vector<double> cpu, memory;
    for (int i = 0; i < 40; ++i) {
        // The processor line swings between 0.1 and 0.5 and memory lies 0.3 above it, so both stay
        // within 0..1 and no clamping flattens the curves.
        cpu.push_back(0.3 + 0.2 * std::sin(i / 3.0));
        memory.push_back(cpu.back() + 0.3);
    }
    stats.cpuHistory = cpu;
    stats.memoryHistory = std::vector<double>(memory.begin() + 25, memory.end());  // a short history keeps to the right
    EXPECT_TRUE(matchesReference(show(StatsPage{stats}.body()), "addons/testdata/stats_page.png"));
}

// MARK: Notes

struct NotesPageTest : PageTest {
    pelko::testing::TempDir dir;
    // Held by pointer so that a test can replace it with one on another file. Its path is built
    // from dir, which therefore comes first.
    std::unique_ptr<QuickNotes> notes = std::make_unique<QuickNotes>(loop, dir / "Notes.txt");
    int closes = 0;
    View page() {
        return NotesPage{*notes, [this] { ++closes; }}.body();
    }
    // Sends one key to the focused field and draws the page again, so the next step sees its
    // effect. Keys that type nothing, such as backspace, leave the text empty. The note must have
    // been pressed first to have the focus.
    void key(uint32_t sym, std::string text = {}) {
        host.keyDown({sym, std::move(text), 0});
        show(page());
    }
};

// Lit pixels where the placeholder's words run on past the first two letters of a note.
int placeholderPixels(const Bitmap& b) {
    // Counts pixels whose low byte is above 50, which leaves out the dark background and faint
    // edges. The window holds 200 x 32 = 6400 pixels, so the tests' bound of 200 asks for about 3%
    // of them.
    int lit = 0;
    for (int y = 28; y < 60; ++y)
        for (int x = 120; x < 320; ++x)
            if ((b.pixel(x, y) & 0xff) > 50) ++lit;
    return lit;
}

TEST_F(NotesPageTest, TypingReplacesThePlaceholderAndEscapeClosesTheNotch) {
    Bitmap empty = show(page());
    EXPECT_GT(placeholderPixels(empty), 200);
    EXPECT_TRUE(find("Note"));
    ASSERT_TRUE(press("Note"));
    EXPECT_FALSE(host.focusedField().empty());
    key('H', "H");
    EXPECT_EQ(placeholderPixels(show(page())), 0);  // gone with the first letter
    key('i', "i");
    EXPECT_EQ(notes->text.get(), "Hi");
    // Typing does not write the file at once; the save waits until later, or until the page goes.
    EXPECT_TRUE(notes->hasPendingSave());
    key(platform::Keysym::backspace);
    key(platform::Keysym::backspace);
    EXPECT_EQ(notes->text.get(), "");
    EXPECT_GT(placeholderPixels(show(page())), 200);  // and back with the last one gone
    key(platform::Keysym::escape);
    EXPECT_EQ(closes, 1);
}

// A paste of 5 MB with bytes that are not UTF-8 in it: the note takes it whole, repaired, the
// next key types after it, and the save holds all of it.
TEST_F(NotesPageTest, AHugePasteWithBrokenBytesIsTakenWholeAndSaved) {
    platform::MemoryPasteboard board;
    platform::Pasteboard::setGeneral(&board);
    std::string big;
    // Each line added below is 23 bytes, one of them the broken \xFF. The loop stops at the first
    // whole line past 5 MB, so the text always ends in a newline.
    big.reserve(5u << 20);
    while (big.size() < (5u << 20)) big += "line of a long paste \xFF\n";
    board.writeString(big);
    show(page());
    ASSERT_TRUE(press("Note"));
    ASSERT_TRUE(host.perform("paste"));
    // Lets whatever the paste left on the loop finish, so that the next key lands after the pasted
    // text.
    loop.runUntilIdle();
    show(page());
    key('!', "!");
    std::string expected;
    // Adds one repaired line for each newline in big. The \xFF becomes U+FFFD, three bytes in
    // UTF-8, so a line grows from 23 to 25 bytes. After the last newline, at equals big.size() and
    // the loop ends.
    for (size_t at = 0; at < big.size(); at = big.find('\n', at) + 1) expected += "line of a long paste \xEF\xBF\xBD\n";
    expected += "!";
    EXPECT_EQ(notes->text->size(), expected.size());
    // Compared inside EXPECT_TRUE because a failing EXPECT_EQ would print both texts of several
    // megabytes. The sizes above give the readable hint.
    EXPECT_TRUE(notes->text.get() == expected);
    notes->flush();
    EXPECT_TRUE(platform::readFile(dir / "Notes.txt") == expected);
    platform::Pasteboard::setGeneral(nullptr);
}

TEST_F(NotesPageTest, ThePageGoingAwaySavesAtOnce) {
    show(page());
    press("Note");
    key('x', "x");
    // The clock is not advanced, so the save can only come from the page leaving the host.
    show(View(ui::Color::black));
    EXPECT_FALSE(notes->hasPendingSave());
    EXPECT_EQ(platform::readFile(dir / "Notes.txt"), "x");
}

TEST_F(NotesPageTest, Pictures) {
    EXPECT_TRUE(matchesReference(show(page()), "addons/testdata/notes_empty.png"));
    notes->isDemo = true;
    notes->text = "Gift ideas for Mira\n\u2022 The blue scarf\n\u2022 Cinema tickets\n\u2022 That book about bees";
    show(page());
    press("Note");
    host.keyDown({platform::Keysym::up, {}, 0});
    // With shift held, command-left stretches the selection from the caret to the start of its
    // line.
    host.keyDown({platform::Keysym::left, {}, platform::KeyModifiers::shift | platform::KeyModifiers::command});
    EXPECT_TRUE(matchesReference(show(page()), "addons/testdata/notes_selection.png"));
    // A note file that could not be read says so.
    platform::writeFileAtomically(dir / "Broken.txt", "caf\xE9");
    // The lone \xE9 starts a UTF-8 sequence that never continues, so the file is not valid text.
    // page() reads *notes on each call and so picks up the new object.
    notes = std::make_unique<QuickNotes>(loop, dir / "Broken.txt");
    EXPECT_TRUE(matchesReference(show(page()), "addons/testdata/notes_unreadable.png"));
}

}  // namespace
}  // namespace pelko
