/*
 * Tests the self-test itself: the reporter that prints and counts results, the waits that drive a
 * loop, and whole runs of the cases in virtual time. PrivateRun installs a loop, defaults,
 * settings and an add-on registry as the shared ones, runs runSelfTestCases into a string and
 * keeps the status. The whole-run tests then read that text, for an all-passed ending in several
 * time zones, for the case names against caseTables(), and for the order of the suites. The shared
 * objects belong to the whole process, so one PrivateRun must be gone before the next is made.
 */
#include "selftest/self_test.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <cctype>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "addons/add_ons.h"
#include "addons/system_stats.h"
#include "core/settings.h"
#include "platform/defaults.h"
#include "platform/run_loop.h"
#include "platform/testing/test_env.h"
#include "platform/time_zone.h"
#include "selftest/clock_cases.h"
#include "selftest/reporter.h"

namespace pelko {
namespace {

// The cases run here as they run in the self-test's own process, which is a test copy (the
// lock-screen services read this once, before any case runs).
const bool runsAsSelfTest = setenv("PELKO_SELFTEST", "1", 1) == 0;

// Pins the output byte by byte: a check prints its verdict before the name, a line handed to
// reportLine goes out as it is, and the summary closes the text.
TEST(SelfTestReporter, AllPassed) {
    // The setenv ran during static initialisation, before any test body. If it failed, the cases
    // in this program would not run as a test copy, so this test stops here.
    ASSERT_TRUE(runsAsSelfTest);
    std::ostringstream out;
    SelfTestReporter reporter(out);
    reporter.check("timer rings once", true);
    reporter.reportLine("PASS brightness changes after a preview model is gone");
    reporter.printSummary();
    EXPECT_EQ(out.str(), "PASS timer rings once\nPASS brightness changes after a preview model is gone\nAll passed\n");
    EXPECT_EQ(reporter.exitStatus(), 0);
}

TEST(SelfTestReporter, FailuresAreCountedAndTheRunGoesOn) {
    std::ostringstream out;
    SelfTestReporter reporter(out);
    // The checker is a callable tied to this reporter, in the form the suites take as their check.
    // What goes through it is counted here: one failure from "first", none from "second".
    auto check = reporter.checker();
    check("first", false);
    check("second", true);
    // A finished line that begins with FAIL counts as a failure, which makes 2 together with
    // "first". The line about the 12 apps has no verdict in front, so it is printed but not
    // counted.
    reporter.reportLine("FAIL printed by a suite");
    reporter.reportLine("12 apps use the microphone");
    reporter.printSummary();
    EXPECT_EQ(out.str(), "FAIL first\nPASS second\nFAIL printed by a suite\n12 apps use the microphone\n2 failed\n");
    EXPECT_EQ(reporter.failures(), 2);
    // The status is 1 for two failures as it is for one: it tells whether the run failed, and
    // failures() tells how often.
    EXPECT_EQ(reporter.exitStatus(), 1);
}

// The condition is tested before the loop is turned. The task posted beforehand must still be
// waiting afterwards and the clock must not have moved, so a wait that is already satisfied
// changes nothing for the case that asked for it.
TEST(SelfTestWait, ReturnsAtOnceWhenTheConditionHolds) {
    platform::ManualRunLoop loop;
    bool ran = false;
    loop.post([&] { ran = true; });
    Date start = loop.now();
    waitOn(loop, 5, [] { return true; });
    EXPECT_FALSE(ran);
    EXPECT_EQ(loop.now(), start);
}

TEST(SelfTestWait, StopsAtTheDeadlineOrWhenTheConditionHolds) {
    platform::ManualRunLoop loop;
    Date start = loop.now();
    // With no condition the wait lasts its full time, so a suite can simply let 1.2 seconds pass.
    // The tolerance of 0.051 accepts an end that misses the deadline by about a twentieth of a
    // second.
    makeWait(loop)(1.2, nullptr);
    EXPECT_NEAR(loop.now() - start, 1.2, 0.051);

    bool done = false;
    // The limit of 10 seconds lies far beyond the timer's 0.3, so an end near 0.3 shows that the
    // condition stopped the wait and not the deadline. The flag is set by the loop's own timer,
    // which means the wait has to turn the loop between its looks at the condition.
    auto timer = loop.schedule(0.3, [&] { done = true; });
    start = loop.now();
    waitOn(loop, 10, [&] { return done; });
    EXPECT_TRUE(done);
    EXPECT_NEAR(loop.now() - start, 0.3, 0.051);
}

// What one run of the cases holds for its own, as the program's one run does: a virtual-time main
// loop, private defaults, and a settings store and add-on registry of its own (the shared ones
// would outlive this run's loop and defaults). Put back when the run ends.
struct PrivateRun {
    // The program's resources as the build made them, the add-on pictures among them.
    testing::ScopedEnv resources{"PELKO_RESOURCES", PELKO_APP_RESOURCES};
    // The order of the members matters. They are built from the top and destroyed from the bottom,
    // so the loop and the store exist before the settings and the registry that are made from
    // them, and are still there when those two go.
    platform::ManualRunLoop loop;
    std::unique_ptr<platform::Defaults> standard = platform::Defaults::inMemory();
    std::unique_ptr<Settings> settings;
    std::unique_ptr<AddOns> addOns;

    // Each object is installed as the shared one before the next is built, so code reached from a
    // later constructor finds this run's loop, defaults and settings. The settings sit on an
    // in-memory store, which keeps a run away from anything another run has saved.
    explicit PrivateRun(Date start) : loop(start) {
        platform::RunLoop::setMain(&loop);
        platform::Defaults::setStandard(standard.get());
        settings = std::make_unique<Settings>(*standard);
        Settings::setShared(settings.get());
        addOns = std::make_unique<AddOns>(loop);
        AddOns::setShared(addOns.get());
    }
    // Takes things down in the opposite order to the constructor. The registry is destroyed first,
    // while the loop, defaults and settings are still installed for it. The settings, the store
    // and the loop themselves go with the members, after this body, so the shared pointers have to
    // be cleared here or a later test could reach objects that no longer exist.
    ~PrivateRun() {
        addOns.reset();
        AddOns::setShared(nullptr);
        Settings::setShared(nullptr);
        platform::Defaults::setStandard(nullptr);
        platform::RunLoop::setMain(nullptr);
    }
    // Each call runs all the cases again, so a test calls it once and keeps the text. The exit
    // status is left in status.
    std::string output() {
        std::ostringstream out;
        status = runSelfTestCases(out, loop);
        return out.str();
    }
    // Stays at -1, which is neither of the two exit statuses, until output() has finished, so a
    // run that did not take place can't pass for a success.
    int status = -1;
};

// The cases must pass in every zone on every day, daylight-saving changes included.
struct Run {
    const char* zone;
    // Where virtual time begins, in seconds since 1970 UTC: 1'767'225'600, for example, is the
    // first midnight of 2026.
    Date start;
};
class SelfTestCases : public ::testing::TestWithParam<Run> {};

TEST_P(SelfTestCases, AllPass) {
    // Set before the run is built and, being declared first, undone after the run is gone, so
    // setup, cases and teardown see the same zone.
    testing::ScopedEnv tz("TZ", GetParam().zone);
    PrivateRun run(GetParam().start);
    // Virtual time passes with no real processor time between two samples: a busy machine of our own.
    SystemStats::Readings busy = SystemStats::Readings::system();
    auto ticks = std::make_shared<SystemStats::Ticks>();
    // Each reading adds 30 busy ticks and 100 in total, giving 30 of 100, then 60 of 200. Between
    // two readings, however close they are, the load therefore works out at 30 percent. The lambda
    // holds its own share of the counters, so they last as long as busy does. The other readings
    // stay as the system gives them.
    busy.cpuTicks = [ticks] {
        ticks->busy += 30, ticks->total += 100;
        return std::optional<SystemStats::Ticks>(*ticks);
    };
    // What is installed is the address of a local, so it has to be withdrawn before busy goes.
    // Restore is declared after busy and is therefore destroyed before it, also when the body is
    // left early.
    SystemStats::Readings::setStandard(&busy);
    struct Restore {
        ~Restore() { SystemStats::Readings::setStandard(nullptr); }
    } restore;
    const std::string text = run.output();
    // The whole text goes into the message, so a failure in one zone shows which case it was and
    // not just a status of 1.
    EXPECT_EQ(run.status, 0) << text;
    // The status and the summary don't tell whether this case took part, so its own line is looked
    // for as well.
    EXPECT_NE(text.find("PASS timer rings on time, unprompted\n"), std::string::npos);
    EXPECT_TRUE(text.ends_with("All passed\n")) << text;
}

// Each start puts the reference Friday just before a weekend with a daylight-saving change.
INSTANTIATE_TEST_SUITE_P(ZonesAndDays, SelfTestCases, ::testing::Values(
    Run{"Europe/Paris", 1'797'336'000},      // December
    Run{"Europe/Paris", 1'773'921'600},      // summer time begins on Sunday 29 March 2026
    Run{"Europe/Paris", 1'792'065'600},      // and ends on Sunday 25 October
    Run{"Asia/Kolkata", 1'797'336'000},
    Run{"Pacific/Chatham", 1'774'526'400},   // Chatham's summer time ends on Sunday 5 April
    Run{"Pacific/Chatham", 1'789'646'400},   // and begins on Sunday 27 September
    Run{"America/New_York", 1'772'107'200},  // summer time begins on Sunday 8 March
    Run{"America/St_Johns", 1'797'336'000},  // half an hour off the hour
    Run{"UTC", 1'767'225'600}),
    [](const ::testing::TestParamInfo<Run>& info) {
        std::string name = info.param.zone;
        // GoogleTest takes only letters, digits and underscores in these names, so "Europe/Paris"
        // becomes "Europe_Paris". The cast is needed because isalnum is undefined for a negative
        // char.
        for (char& c : name)
            if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
        // The index keeps entries with the same zone apart: the three for Paris end in _0, _1 and
        // _2. Without it the names would clash.
        return name + "_" + std::to_string(info.index);
    });

TEST(SelfTestCases, ReferenceNoonIsTheNextMonday) {
    testing::ScopedEnv tz("TZ", "Asia/Kolkata");
    auto zone = platform::TimeZone::current();
    // The start is 12:00 UTC on 15 December 2026, which is 17:30 in Kolkata. The next Monday noon
    // there is on 21 December at 06:30 UTC, or 1'797'834'600.
    Date monday = referenceNoon(1'797'336'000);  // a Tuesday
    auto c = zone.civil(monday);
    // Weekdays count from Sunday as 1, so 2 is Monday.
    EXPECT_EQ(c.weekday, 2);
    EXPECT_EQ(c.hour, 12);
    EXPECT_EQ(c.minute, 0);
    // Given a Monday noon, it moves on to the next one, so the result lies after the moment passed
    // in. A plain 7 * 86400 is right here because Kolkata has no clock change in that week.
    EXPECT_EQ(referenceNoon(monday), monday + 7 * 86400);
}

// The case names of the suites that are built, group by group, as their tables give them: a
// renamed or dropped case fails here. A case not built yet is marked so; the work that builds it
// drops the mark (a marked case that runs fails too). A suite that joins adds its groups.
struct CaseGroup {
    const char* group;
    std::vector<std::string> cases;  // in the order they run
    // A name stands here as well as in cases, not instead: the test walks cases and looks each
    // name up in this set, so a name found only here has no effect. An empty set means the whole
    // group must run.
    std::set<std::string> notBuilt;  // of those
};

// Built at the first call and kept until the program ends, so the returned reference stays valid.
// The order inside a group is checked against the run, while the order of the groups here is free,
// as the search starts afresh for each.
const std::vector<CaseGroup>& caseTables() {
    static const std::vector<CaseGroup> tables = {
        {"panel sizes",
         {"fits 13-inch Air, larger text", "fits 13-inch Air, default", "fits 15-inch Air, default",
          "fits 14-inch Pro, default", "fits 16-inch Pro, default", "fits 16-inch Pro, more space", "fits smallest",
          "fits largest", "fits a screen with a camera pill", "fits a screen with no notch"},
         {}},
        {"world offsets",
         {"world offset ahead", "world offset behind", "world offset half hour", "world offset tomorrow",
          "world offset same", "world offset yesterday"},
         {}},
        {"alarm dates", {"weekday alarm skips weekend", "one-off alarm is today", "sunday alarm"}, {}},
        {"clock",
         {"clock starts with cities",
          "timer counts down",
          "timer pauses",
          "timer not early",
          "timer rings once",
          "cancelled timer is silent",
          "stale timer is cleared quietly",
          "stopwatch laps",
          "stopwatch resumes",
          "stopwatch resets",
          "alarms in time order",
          "alarm not early",
          "repeating alarm rings and stays on",
          "snoozed alarm rings again",
          "one-off alarm rings then turns off",
          "alarm switched off is silent",
          "alarm missed while asleep is skipped",
          "cities add, move, remove",
          "clock is remembered",
          "timer rings on time, unprompted"},
         {}},
        {"city search",
         {"city search by prefix", "city search finds shared zones", "city search ignores accents",
          "city search empty"},
         {}},
        {"time formats", {"format m:ss", "format h:mm:ss", "format hundredths"}, {}},
        {"edit shortcuts",
         {"\u2318V reaches a text field", "\u2318C reaches a text field", "\u2318X reaches a text field",
          "\u2318A reaches a text field"},
         {}},
        {"preview model", {"brightness changes after a preview model is gone"}, {}},
        {"gallery", {"every add-on has a place in Settings and a picture", "every add-on is in the gallery once"}, {}},
        {"updates",
         {"an update installs in a pause", "but not on a locked or sleeping Mac",
          "nor during a call or with the notch open", "music holds it back for a day at most",
          "the update framework hands the install over to Pelko", "updates install themselves unless switched off"},
         {}},
        {"starters",
         {"someone new starts with ten add-ons", "an update switches nothing on",
          "someone new starts with every live activity", "a saved choice is kept, even none at all",
          "none of the starters asks for something sensitive"},
         {}},
        {"symbol names", {"every symbol exists"}, {}},
        // Run wherever the self-test runs: a folder without user attributes fails the second.
        {"downloads",
         {"unfinished downloads and your own files are ignored", "a finished download is reported once"},
         {}},
        {"pages and tabs",
         {"no add-ons: the usual two tabs, no strip", "downloads alone adds no icon", "an add-on adds its page",
          "no add-on pages while locked", "switching one off leaves its page",
          "a page can be put first, and the notch opens on it", "or it opens where it was left",
          "a running timer comes first", "built-in pages can be hidden", "but the notch is never empty",
          "a saved order survives new pages being added", "dragging moves a page and leaves hidden ones alone"},
         {}},
        {"activity pairing", {"two at once: timer first, then focus", "one at a time if that's preferred"}, {}},
        {"calls",
         {"a call shows once it lasts, timed from its start", "and goes when it ends", "Siri listening isn't a call",
          "another copy of Pelko isn't a call"},
         {}},
        {"swipes",
         {"a swipe fires once, in the right direction", "a small nudge does nothing",
          "scrolling that drifts sideways doesn't turn the page",
          "swiping on goes through every page and stops at the last", "swiping back ends at the first",
          "sideways does nothing in the mirror"},
         {}},
        {"time tape",
         {"pushing the tape left adds time, minute by minute", "the tape rests on a whole minute",
          "the tape stops at a minute and at a day", "the notch can tell the tape from the rest of the page",
          "scrolling over the tape leaves the timer alone", "nor does a click", "dragging it does"},
         {}},
        {"camera area",
         {"a notch is a notch at 1470 wide", "a notch is a notch at 1512 wide", "a notch is a notch at 1710 wide",
          "a notch is a notch at 1147 wide", "a notch is a notch at 1728 wide", "a notch is a notch at 2056 wide",
          "a camera pill is an island of the same size", "at another scaling too",
          "no camera in the screen: nothing to clear"},
         {}},
        {"activities without a notch",
         {"with a notch a timer shows", "without one it stays hidden", "but opens on the timer",
          "unless asked to stay in view", "swiping an activity away hides it", "and the next one shows again",
          "calls are left to macOS's own island"},
         {}},
        {"companion circles",
         {"the most pressing goes first until someone chooses", "the circles are clear of the notch, one each side",
          "clicking a circle swaps it with the notch", "and clicking again swaps back",
          "something that isn't there can't be chosen", "a choice that isn't going on leaves the rest as they were",
          "every activity has a name", "a circle is drawn exactly where it's clicked", "every tab can be reached"},
         {}},
        {"AI usage",
         {"Codex's plan limits are shown, and forgotten once they reset", "Claude is seen working, Codex finished",
          "and is announced once when it's done"},
         {}},
        // Linux has its desktop where the other platform's case names the system.
        {"stay awake",
         {"stay awake reaches the desktop, and is released", "so does the cover's, and it lets go completely"},
         {}},
        {"lock layout",
         {"Lock Screen: nothing overlaps, and clicking elsewhere shows the account, at 1147",
          "Lock Screen: nothing overlaps, and clicking elsewhere shows the account, at 1280",
          "Lock Screen: nothing overlaps, and clicking elsewhere shows the account, at 1470",
          "Lock Screen: nothing overlaps, and clicking elsewhere shows the account, at 2056",
          "the cover keeps the screen on while music plays, for ten minutes on battery",
          "typing shows the account, but not the shortcut that locked the Mac"},
         {}},
        {"moments",
         {"moments: quiet until five minutes before a call", "joining moves on to the call, matched with the calendar",
          "a nudge comes once, five minutes before the end, and knows about the next thing",
          "muting for a moment isn't hanging up", "hanging up asks for follow-ups, once", "and then lets it go",
          "a quick call isn't followed up", "dictating isn't a call, nor is a browser with nothing in the calendar",
          "time to go waits until someone's there", "and can be put away", "the evening comes once",
          "a late bedtime works too", "places are told from rooms and links", "time left is short",
          "the mic meter runs from silence to loud", "the camera stays off until it's asked for"},
         {}},
        {"morning",
         {"morning: nothing before five", "morning: not while nobody's there",
          "morning: the first look of the day says good morning", "morning: said once, and still there a while later",
          "morning: gone after an hour", "morning: a late start isn't a morning", "morning: can be switched off",
          "morning: Done puts it away for the day", "morning: it's a different key each day",
          "morning: listed first among the moments"},
         {}},
        {"covers",
         {"a 336-pixel cover is enlarged with its colours kept", "a 301-pixel cover is enlarged with its colours kept",
          "a different cover is never mistaken for it"},
         {}},
        {"resting rules",
         {"charging shows until the battery reads full, then goes", "the notch rests while the Mac is locked",
          "the Lock Screen cover rests too, and stops with the screen"},
         {}},
        {"lock",
         {"lock: unlocked after macOS showed the lock means unlocked",
          "lock: a lock heard a moment before macOS shows it isn't undone", "lock: but not for ever",
          "lock: still locked stays locked", "lock: test copies never go near the Lock Screen",
          "lock: the notch stays off the Lock Screen unless chosen"},
         {}},
        {"desktop",
         {"desktop: no notch, so it drops down under the menu bar",
          "desktop: bigger on a big display, but not without limit", "desktop: a MacBook notch is unchanged",
          "desktop: the handle shows where to point"},
         {}},
        {"displays",
         {"displays: the MacBook's own screen by default", "displays: or the main display",
          "displays: or follow the pointer", "displays: a desktop Mac uses its main display",
          "displays: the default is unchanged for everyone"},
         {}},
        {"travel",
         {"travel: same time isn't away", "travel: a different time is", "travel: city names read well",
          "travel: home shows in the clock while away", "travel: home first, then where you are, without repeats",
          "travel: home says which city and how far", "travel: here says so", "travel: at home, nothing changes"},
         {}},
    };
    return tables;
}

// Looks at names and order and leaves the verdicts to AllPass: a case that fails still counts as
// having run. A name that is printed but stands in no table is passed over.
TEST(SelfTestCaseNames, EveryBuiltCaseRunsUnderItsNameInItsGroupsOrder) {
    PrivateRun run(1'797'336'000);
    const std::string text = run.output();
    std::vector<std::string> ran;
    std::istringstream lines(text);
    // Both prefixes are five characters long, so substr(5) leaves the bare name. The summary and
    // other lines without a verdict are left out.
    for (std::string line; std::getline(lines, line);)
        if (line.starts_with("PASS ") || line.starts_with("FAIL ")) ran.push_back(line.substr(5));

    for (const auto& table : caseTables()) {
        SCOPED_TRACE(table.group);
        // Starts at the first result again for each group, and moves forward as its names are
        // found. Results of other groups may lie in between.
        auto at = ran.begin();
        for (const auto& name : table.cases) {
            // Searches the whole run, not just the part after the last match, so that the message
            // below can tell a case in the wrong place from one that is missing.
            bool runs = std::find(ran.begin(), ran.end(), name) != ran.end();
            if (table.notBuilt.count(name)) {
                EXPECT_FALSE(runs) << "\"" << name << "\" runs now: drop its mark";
                continue;
            }
            // If the table says A, B, C and the run gave A, C, B, then A and B are found, the
            // search for C starts after B and fails, and C is reported as out of order because
            // runs is true.
            auto found = std::find(at, ran.end(), name);
            EXPECT_TRUE(found != ran.end())
                << "\"" << name << "\" " << (runs ? "runs out of its group's order" : "does not run");
            // A name that isn't found leaves the position alone, so one missing case doesn't make
            // the rest of its group fail too.
            if (found != ran.end()) at = found + 1;
        }
    }
}

// The suites run in their order: the runner's own cases, the add-on suite (the notch's groups,
// the add-on models, then the camera area and the more add-ons), the night suite, the last one.
TEST(SelfTestCaseNames, TheSuitesRunInTheirOrder) {
    // A full run of its own. The names below are landmarks, chosen from along the run, and a FAIL
    // line serves as well as a PASS line, since just the position counts.
    PrivateRun run(1'797'336'000);
    const std::string text = run.output();
    size_t at = 0;
    for (const char* name : {"fits 13-inch Air, larger text", "\u2318V reaches a text field",
                             "brightness changes after a preview model is gone",
                             "no add-ons: the usual two tabs, no strip", "two at once: timer first, then focus",
                             "a call shows once it lasts, timed from its start",
                             "Lock Screen: nothing overlaps, and clicking elsewhere shows the account, at 1147",
                             "a swipe fires once, in the right direction",
                             "pushing the tape left adds time, minute by minute", "dragging it does",
                             "tray holds each file once", "a notch is a notch at 1470 wide",
                             "every tab can be reached", "every add-on is in the gallery once",
                             "charging shows until the battery reads full, then goes",
                             "lock: unlocked after macOS showed the lock means unlocked",
                             "mirror: a failed start is tried again once",
                             "desktop: no notch, so it drops down under the menu bar",
                             "displays: the MacBook's own screen by default", "travel: same time isn't away",
                             "screenshots: recognised by name or mark"}) {
        // The space before and the line break after tie the match to the end of a printed line, so
        // a longer name that merely starts the same way doesn't count. Searching from the last
        // landmark is what checks the order.
        size_t found = text.find(std::string(" ") + name + "\n", at);
        EXPECT_NE(found, std::string::npos) << "\"" << name << "\" runs out of order, or not at all";
        // After a miss the search goes on from the last landmark that was found, so each remaining
        // name still gets a fair check.
        if (found != std::string::npos) at = found;
    }
}

}  // namespace
}  // namespace pelko
