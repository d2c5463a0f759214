// The AI-work model: its polling states, the passes it starts on its reader's queue, what it
// publishes and announces, and the plan limits' texts.
#include "more_addons/ai_work.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unicode/locid.h>

#include <fstream>

#include "more_addons/ai_log_reader.h"
#include "platform/testing/test_env.h"

namespace pelko {
namespace {

namespace fs = std::filesystem;
using Tool = AIWork::Tool;

// Formats in UTC with whole seconds: the time_t cast drops the fraction, and ".000Z" is fixed
// text. A test that compares times must therefore send its expected time through this function
// too, so that both sides lose the same fraction.
std::string stamp(Date date) {
    time_t t = time_t(date);
    tm parts{};
    gmtime_r(&t, &parts);
    char out[40];
    std::strftime(out, sizeof out, "%Y-%m-%dT%H:%M:%S.000Z", &parts);
    return out;
}

class AIWorkTest : public ::testing::Test {
protected:
    // The members are built in this order: the model takes the loop and the folder's path in its
    // constructor, so both must exist before it. They are destroyed in reverse, so the loop
    // outlives the model that refers to it.
    platform::ManualRunLoop loop{platform::systemNow()};
    testing::TempDir home;
    AIWork ai{loop, home.path()};
    std::vector<AIWork::Work> finished;
    fs::path projects = home / ".claude/projects/demo";

    void SetUp() override {
        ai.onFinished = [this](const AIWork::Work& w) { finished.push_back(w); };
    }
    // The reader's count of log passes shows whether a poll really ran, even when its result
    // changed nothing that is published.
    uint64_t passes() const { return ai.reader().counters().passes; }
    // Lets the pass in flight hand its result back.
    void settle() {
        // A pass reads on another queue and posts its result to the loop, so the published values
        // can only be checked once isReading has dropped. A failed ASSERT here leaves this helper
        // only, and the test goes on.
        ASSERT_TRUE(loop.waitForPosts([&] { return !ai.isReading(); }, 20));
    }
    // Settling after the time has moved makes sure that a pass started by a timer tick has ended
    // before the checks that follow.
    void advance(double seconds) {
        loop.advance(seconds);
        settle();
    }
    void append(const std::string& name, const std::string& line) {
        fs::create_directories(projects);
        std::ofstream(projects / (name + ".jsonl"), std::ios::app) << line << "\n";
    }
    // Opens a turn that began `ago` seconds before the loop's present time. The name serves twice:
    // "Long" writes Long.jsonl, which becomes the session's path, and the folder /x/Long, which
    // gives the project name.
    void userLine(const std::string& name, double ago) {
        append(name, R"({"type":"user","timestamp":")" + stamp(loop.now() - ago) + R"(","cwd":"/x/)" + name + "\"}");
    }
    // Ends the turn opened by userLine in the same log, so the next pass finds that session idle.
    void endTurn(const std::string& name) {
        append(name, R"({"type":"assistant","message":{"stop_reason":"end_turn"}})");
    }
};

TEST_F(AIWorkTest, PollsSlowlyUntilALogFolderAppearsThenFast) {
    ai.setRunning(true, false);
    EXPECT_EQ(ai.interval(), AIWork::slowInterval);
    settle();
    EXPECT_EQ(passes(), 1u) << "one pass at once";
    EXPECT_TRUE(ai.hasRead.get());
    // The folder appears between two ticks. Nothing happens at 59 s, and the tick at 60 s finds it
    // and changes the interval from 60 s to 3 s.
    fs::create_directories(home / ".codex/sessions");
    advance(59);
    EXPECT_EQ(passes(), 1u);
    advance(1);
    EXPECT_EQ(ai.interval(), AIWork::fastInterval) << "the tick switches to the fast timer";
    EXPECT_EQ(passes(), 2u) << "and polls at once";
    advance(3);
    EXPECT_EQ(passes(), 3u);

    ai.setRunning(true, false);
    settle();
    EXPECT_EQ(passes(), 3u) << "the same request again starts nothing";
}

TEST_F(AIWorkTest, SwitchedOffItForgetsTheWorkAndOnlyTheLimitsPageReads) {
    // The log alone makes the session count as work: its turn has no end yet, so the first pass
    // publishes it.
    userLine("Website", 30);
    ai.setRunning(true, true);
    settle();
    ASSERT_TRUE(ai.working.get());
    int changes = 0;
    auto counting = ai.objectWillChange.subscribe([&] { ++changes; });
    // Three calls with work off give the three changes counted below, although only this first one
    // has any work to clear.
    ai.setRunning(false, true);
    EXPECT_EQ(ai.interval(), AIWork::slowInterval);
    EXPECT_EQ(ai.working.get(), std::nullopt);
    ai.setRunning(false, false);
    EXPECT_EQ(ai.interval(), 0);
    ai.setRunning(false, false);
    EXPECT_EQ(changes, 3) << "clearing the work announces itself every time";
    settle();  // the pass that the slow timer began with
    const auto before = passes();
    // Two slow intervals pass without a read, as the interval is 0. A direct refresh() still reads
    // once.
    advance(120);
    EXPECT_EQ(passes(), before);
    ai.refresh();
    settle();
    EXPECT_EQ(passes(), before + 1);
    EXPECT_EQ(ai.working.get(), std::nullopt) << "nothing is followed while work is not watched";

    // By now the turn is 150 s old, well over the 20 s needed, so only the fact that nobody
    // watched keeps it from being announced.
    endTurn("Website");
    ai.setRunning(true, false);
    settle();
    EXPECT_TRUE(finished.empty()) << "work that ended while unwatched is not announced";
}

TEST_F(AIWorkTest, AnnouncesWorkOfMoreThanTwentySecondsOnceAndShowsTheEarliest) {
    // Writing these lines also creates the Claude log folder, so polling is fast from the start
    // and each advance(3) below brings one pass.
    userLine("Long", 30);
    userLine("Short", 10);
    ai.setRunning(true, false);
    settle();
    ASSERT_TRUE(ai.working.get());
    EXPECT_EQ(ai.working.get()->project, "Long") << "the session that began earliest";

    endTurn("Long");
    advance(3);
    // Asserted rather than expected, because the next check reads finished[0].
    ASSERT_EQ(finished.size(), 1u);
    // The turn began 30 s before the test's start and 3 s have passed since, hence 33.
    EXPECT_EQ(finished[0], (AIWork::Work{Tool::claude, AILogReader::date(stamp(loop.now() - 33)).value(), "Long",
                                         (projects / "Long.jsonl").string()}));
    EXPECT_EQ(ai.working.get()->project, "Short");

    endTurn("Short");
    advance(3);
    EXPECT_EQ(finished.size(), 1u) << "sixteen seconds of work are not announced";
    EXPECT_EQ(ai.working.get(), std::nullopt);
    advance(3);
    EXPECT_EQ(finished.size(), 1u) << "and nothing is announced twice";
}

TEST_F(AIWorkTest, UnchangedResultsPublishNothing) {
    ai.setRunning(true, false);
    settle();
    // Counting starts after the first pass, because that pass turns hasRead on and would be
    // counted as a change.
    int changes = 0;
    auto counting = ai.objectWillChange.subscribe([&] { ++changes; });
    fs::create_directories(home / ".codex/sessions");
    // The 60 s tick switches to fast polling and reads, and the next 3 s bring another read. Both
    // find empty logs, so neither may announce a change.
    advance(60);
    advance(3);
    EXPECT_EQ(changes, 0);
}

TEST_F(AIWorkTest, DemoValuesStay) {
    userLine("Website", 30);
    // The flag must be set before setRunning, which otherwise starts a pass at once. The log
    // written above would give that pass something to publish over the demo values.
    ai.isDemo = true;
    ai.limits = std::vector<AIWork::Limit>{{300, 0.38, std::nullopt}};
    ai.setRunning(true, true);
    ai.refresh();
    loop.runUntilIdle();
    EXPECT_FALSE(ai.isReading());
    EXPECT_EQ(passes(), 0u);
    EXPECT_EQ(ai.limits->size(), 1u);
}

TEST(AIWorkLimit, TitlesByWholeWindow) {
    // The tools' logs write a window one minute short of its whole hours (299, 10079): it counts
    // as one minute more.
    const std::pair<int64_t, const char*> cases[] = {
        {10080, "This week"},  {10079, "This week"},    {10078, "6-day limit"},  {2880, "2-day limit"},
        {1440, "1-day limit"}, {1439, "1-day limit"},   {1438, "23-hour limit"}, {300, "5-hour limit"},
        {299, "5-hour limit"}, {298, "4-hour limit"},   {119, "2-hour limit"},   {90, "1-hour limit"},
        {60, "1-hour limit"},  {59, "59-minute limit"}, {45, "45-minute limit"}, {INT64_MAX, "This week"},
    };
    // Beyond the added minute the units round down: 10078 minutes are just under seven days and
    // give 6 days, and 90 give 1 hour. 59 keeps its minutes. INT64_MAX is there because adding one
    // to it would overflow.
    for (auto [minutes, title] : cases) EXPECT_EQ((AIWork::Limit{minutes, 0, std::nullopt}.title()), title) << minutes;
}

TEST(AIWorkLimit, ResetTextsGiveTheWeekdayFromTwentyHoursOn) {
    testing::ScopedEnv zone("TZ", "UTC");
    // ICU calls do nothing when the status they are given already holds a failure, so it must
    // start as U_ZERO_ERROR.
    UErrorCode status = U_ZERO_ERROR;
    const icu::Locale locale = icu::Locale::getDefault();
    icu::Locale::setDefault(icu::Locale::getUS(), status);
    const Date now = 1'767'225'600;  // Thursday 2026-01-01 00:00 UTC
    auto text = [&](std::optional<Date> resets) { return AIWork::Limit{300, 0.5, resets}.resetText(now); };
    EXPECT_EQ(text(std::nullopt), std::nullopt);
    // ICU puts a narrow no-break space, U+202F, before "PM" in the US format; an ordinary space
    // would not match.
    EXPECT_EQ(text(now + 19 * 3600 + 59 * 60), "Resets 7:59\u202fPM");
    EXPECT_EQ(text(now + 20 * 3600), "Resets Thu 8:00\u202fPM");
    EXPECT_EQ(text(now - 3600), "Resets 11:00\u202fPM") << "a passed reset takes the short form";
    // The default locale belongs to the whole process, so it is put back for the tests that run
    // later.
    icu::Locale::setDefault(locale, status);
}

}  // namespace
}  // namespace pelko
