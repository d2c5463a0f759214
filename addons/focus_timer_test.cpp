// The focus timer on virtual time: phases run out, pause and resume, stop, the day's count.
#include "addons/focus_timer.h"

#include <gtest/gtest.h>

#include "core/settings.h"
#include "platform/defaults.h"
#include "platform/testing/test_env.h"

namespace pelko {
namespace {

using Phase = FocusTimer::Phase;

// Members are built in this order and destroyed in reverse, so loop outlives focus, which keeps a
// reference to it, and defaults outlives settings.
struct FocusTimerTest : ::testing::Test {
    testing::ScopedEnv zone{"TZ", "Europe/Dublin"};
    platform::ManualRunLoop loop{1'797'336'000};  // 2026-12-15 12:00 in Dublin
    std::unique_ptr<platform::Defaults> defaults = platform::Defaults::inMemory();
    Settings settings{*defaults};
    FocusTimer focus{loop};
    std::vector<Phase> done;

    FocusTimerTest() {
        // FocusTimer::length reads the shared settings, so they must be set before a phase starts
        // without a length or an idle timer is asked what remains.
        Settings::setShared(&settings);
        focus.onDone = [this](Phase p) { done.push_back(p); };
    }
    ~FocusTimerTest() override { Settings::setShared(nullptr); }
};

TEST_F(FocusTimerTest, AWorkPhaseRunsOutOnceAndABreakIsNext) {
    focus.start(Phase::work, 1);
    EXPECT_TRUE(focus.isRunning());
    loop.advance(0.99);
    EXPECT_TRUE(done.empty());
    // The end is 0.01 s away, so five seconds later the difference is -4.99, which is raised to 0.
    EXPECT_EQ(focus.remaining(loop.now() + 5), 0);  // never below nothing
    loop.advance(0.02);
    EXPECT_EQ(done, std::vector<Phase>{Phase::work});
    EXPECT_EQ(focus.phase.get(), Phase::rest);
    EXPECT_EQ(focus.finished.get(), 1);
    EXPECT_FALSE(focus.isActive());
    EXPECT_EQ(focus.remaining(loop.now()), 5 * 60);  // the break's full length, not started
    // An idle timer reads its length at each call, so the new setting shows at once: 7 * 60 = 420
    // seconds.
    settings.breakMinutes = 7;
    EXPECT_EQ(focus.remaining(loop.now()), 7 * 60);
    focus.stop();  // idle: the next phase stays
    EXPECT_EQ(focus.phase.get(), Phase::rest);
}

TEST_F(FocusTimerTest, APausedPhaseKeepsItsTimeAndResumesForIt) {
    focus.start(Phase::work, 1);
    loop.advance(0.3);
    focus.pause();
    double kept = focus.remaining(loop.now());
    // Compared with a tolerance, as 0.7 comes from subtracting two large clock values.
    EXPECT_NEAR(kept, 0.7, 1e-6);
    // This passes the first end, 0.7 s away, so a timer that pause had not cancelled would run out
    // here.
    loop.advance(1.2);
    EXPECT_EQ(focus.remaining(loop.now()), kept);
    EXPECT_TRUE(focus.isActive());
    EXPECT_FALSE(focus.isRunning());
    EXPECT_TRUE(done.empty());
    focus.pause();  // already paused: nothing
    focus.resume();
    // 0.69 of the 0.7 s left go by, so the phase still runs; the next 0.02 s take it past its end.
    loop.advance(0.69);
    EXPECT_TRUE(done.empty());
    loop.advance(0.02);
    EXPECT_EQ(done, std::vector<Phase>{Phase::work});
    focus.resume();  // idle: nothing
    EXPECT_FALSE(focus.isActive());
}

TEST_F(FocusTimerTest, StoppingAndReplacingReportNothing) {
    focus.start(Phase::rest, 5);
    focus.stop();
    EXPECT_FALSE(focus.isActive());
    EXPECT_EQ(focus.phase.get(), Phase::work);
    focus.start(Phase::work, 5);
    focus.start(Phase::rest, 2);  // replaces the work phase
    // Long enough for both lengths, so the replaced work phase would be reported too if its timer
    // were still live.
    loop.advance(10);
    EXPECT_EQ(done, std::vector<Phase>{Phase::rest});
    // The break did run out, but only work phases are counted.
    EXPECT_EQ(focus.finished.get(), 0);
}

TEST_F(FocusTimerTest, TheCountIsOfTodayAndStartsAgainWithTheFirstPhaseOfANewDay) {
    for (int i = 0; i < 2; ++i) {
        focus.start(Phase::work, 60);
        loop.advance(61);
    }
    EXPECT_EQ(focus.finished.get(), 2);
    // The two rounds took 122 s, so noon plus 18 hours gives 06:02 on the 16th.
    loop.advance(18 * 3600);  // the next morning: yesterday's count shows until a phase is done
    EXPECT_EQ(focus.finished.get(), 2);
    focus.start(Phase::work, 60);
    loop.advance(61);
    // The last finish was on the 15th, so the count goes back to 0 before this phase is added.
    EXPECT_EQ(focus.finished.get(), 1);
}

TEST_F(FocusTimerTest, ADemonstrationLooksRunningButNeverRunsOut) {
    focus.showDemo(1122, Phase::work, 2);
    EXPECT_TRUE(focus.isRunning());
    EXPECT_EQ(focus.finished.get(), 2);
    EXPECT_DOUBLE_EQ(focus.remaining(loop.now()), 1122);
    // Goes past the 1122 s shown; no callback was scheduled for that end, so nothing is reported.
    loop.advance(2000);
    EXPECT_TRUE(done.empty());
    focus.showDemo(std::nullopt, Phase::rest, 0);
    EXPECT_FALSE(focus.isActive());
    EXPECT_EQ(focus.phase.get(), Phase::rest);
}

}  // namespace
}  // namespace pelko
