/*
 * Checks the teleprompter's model without a page: progress over time, word counting, keeping the
 * display awake and what is stored. Times are plain numbers handed to start(), pauseOrResume() and
 * progress(), so no test has to wait. The fixture gives each test its own in-memory store and idle
 * inhibitor.
 */
#include "more_addons/teleprompter.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "platform/idle_inhibitor.h"
#include "platform/memory/memory_idle_inhibitor.h"

namespace pelko {
namespace {

// Gives n words parted by single spaces; one word is the least it returns.
std::string words(int n) {
    std::string s = "word";
    for (int i = 1; i < n; ++i) s += " word";
    return s;
}

struct TeleprompterTest : ::testing::Test {
    TeleprompterTest() { platform::IdleInhibitor::setShared(&inhibitor); }
    // The shared pointer is cleared because the inhibitor it points to dies with the fixture.
    ~TeleprompterTest() override { platform::IdleInhibitor::setShared(nullptr); }
    platform::MemoryIdleInhibitor inhibitor;
    std::unique_ptr<platform::Defaults> defaults = platform::Defaults::inMemory();
};

TEST_F(TeleprompterTest, PaceAndPauses) {
    Teleprompter t(*defaults);
    t.script = words(130);
    t.pace = 130;
    EXPECT_EQ(t.length(), 60);
    const Date at = 1000;
    t.start(at);
    EXPECT_EQ(t.progress(at + 30), 0.5);
    t.pauseOrResume(at + 30);
    EXPECT_EQ(t.progress(at + 300), 0.5);
    t.pauseOrResume(at + 300);
    // The pause from 30 to 300 does not count: 30 + 15 = 45 of 60 seconds, or 0.75.
    EXPECT_EQ(t.progress(at + 315), 0.75);
    EXPECT_EQ(t.progress(at + 900), 1) << "never past the end";
    t.stop();
    EXPECT_FALSE(t.isRunning.get());
}

TEST_F(TeleprompterTest, WordsAndAnEmptyScript) {
    Teleprompter t(*defaults);
    // The no-break space and the em space part words just as tabs and line feeds do, and runs of
    // blanks add none.
    t.script = "  one  \t\n\ntwo\u00A0three \u2003";
    EXPECT_EQ(t.words(), 3);
    t.script = " \n \n";
    EXPECT_EQ(t.words(), 0);
    EXPECT_EQ(t.length(), 0);
    // A reading of no length counts as finished, and start() leaves it idle without a hold on the
    // display.
    EXPECT_EQ(t.progress(5), 1);
    t.start(5);
    EXPECT_FALSE(t.isRunning.get());
    EXPECT_TRUE((inhibitor.count() == 0));
}

TEST_F(TeleprompterTest, TheDisplayStaysAwakeFromStartToStop) {
    Teleprompter t(*defaults);
    t.script = words(10);
    t.stop();  // idle: nothing to end
    t.start(0);
    EXPECT_EQ(inhibitor.listedHolds(), std::vector<std::string>{"Pelko: Teleprompter"});
    t.pauseOrResume(1);
    EXPECT_EQ(inhibitor.count(), 1u) << "a pause keeps it";
    t.stop();
    EXPECT_FALSE(t.isRunning.get());
    EXPECT_FALSE(t.isPaused.get());
    EXPECT_TRUE((inhibitor.count() == 0));
}

TEST_F(TeleprompterTest, StoredPaceAndScript) {
    // A stored pace of zero or less, or one that is no number, falls back to 130.
    for (auto [stored, expected] : {std::pair{0.0, 130.0}, {-5.0, 130.0}, {90.0, 90.0}}) {
        defaults->set(Teleprompter::paceKey, stored);
        EXPECT_EQ(Teleprompter(*defaults).pace.get(), expected);
    }
    defaults->set(Teleprompter::paceKey, "not a number");
    EXPECT_EQ(Teleprompter(*defaults).pace.get(), 130);
    {
        Teleprompter t(*defaults);
        t.script = "Hello";
        t.pace = 200;
    }
    Teleprompter again(*defaults);
    EXPECT_EQ(again.script.get(), "Hello");
    EXPECT_EQ(again.pace.get(), 200);
    // In demo mode the changes stay in the object, and the store keeps the earlier values.
    again.isDemo = true;
    again.script = "demo";
    again.pace = 61;
    EXPECT_EQ(defaults->stringForKey(Teleprompter::scriptKey), "Hello");
    EXPECT_EQ(defaults->doubleForKey(Teleprompter::paceKey), 200);
}

}  // namespace
}  // namespace pelko
