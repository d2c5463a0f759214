#include "selftest/self_test.h"

#include <gtest/gtest.h>

#include <cctype>
#include <sstream>

#include "platform/defaults.h"
#include "platform/run_loop.h"
#include "platform/testing/test_env.h"
#include "platform/time_zone.h"
#include "selftest/clock_cases.h"
#include "selftest/reporter.h"

namespace pelko {
namespace {

TEST(SelfTestReporter, AllPassed) {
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
    auto check = reporter.checker();
    check("first", false);
    check("second", true);
    reporter.reportLine("FAIL printed by a suite");
    reporter.reportLine("12 apps use the microphone");
    reporter.printSummary();
    EXPECT_EQ(out.str(), "FAIL first\nPASS second\nFAIL printed by a suite\n12 apps use the microphone\n2 failed\n");
    EXPECT_EQ(reporter.failures(), 2);
    EXPECT_EQ(reporter.exitStatus(), 1);
}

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
    makeWait(loop)(1.2, nullptr);
    EXPECT_NEAR(loop.now() - start, 1.2, 0.051);

    bool done = false;
    auto timer = loop.schedule(0.3, [&] { done = true; });
    start = loop.now();
    waitOn(loop, 10, [&] { return done; });
    EXPECT_TRUE(done);
    EXPECT_NEAR(loop.now() - start, 0.3, 0.051);
}

// The cases must pass in every zone on every day, daylight-saving changes included.
struct Run { const char* zone; Date start; };
class SelfTestCases : public ::testing::TestWithParam<Run> {};

TEST_P(SelfTestCases, AllPass) {
    testing::ScopedEnv tz("TZ", GetParam().zone);
    platform::ManualRunLoop loop{GetParam().start};
    platform::RunLoop::setMain(&loop);
    auto standard = platform::Defaults::inMemory();
    platform::Defaults::setStandard(standard.get());
    struct Restore {
        ~Restore() {
            platform::Defaults::setStandard(nullptr);
            platform::RunLoop::setMain(nullptr);
        }
    } restore;
    std::ostringstream out;
    int status = runSelfTestCases(out, loop);
    EXPECT_EQ(status, 0) << out.str();
    EXPECT_NE(out.str().find("PASS timer rings on time, unprompted\n"), std::string::npos);
    EXPECT_TRUE(out.str().ends_with("All passed\n")) << out.str();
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
    Run{"UTC", 1'767'225'600}),
    [](const ::testing::TestParamInfo<Run>& info) {
        std::string name = info.param.zone;
        for (char& c : name)
            if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
        return name + "_" + std::to_string(info.index);
    });

TEST(SelfTestCases, ReferenceNoonIsTheNextMonday) {
    testing::ScopedEnv tz("TZ", "Asia/Kolkata");
    auto zone = platform::TimeZone::current();
    Date monday = referenceNoon(1'797'336'000);  // a Tuesday
    auto c = zone.civil(monday);
    EXPECT_EQ(c.weekday, 2);
    EXPECT_EQ(c.hour, 12);
    EXPECT_EQ(c.minute, 0);
    EXPECT_EQ(referenceNoon(monday), monday + 7 * 86400);
}

}  // namespace
}  // namespace pelko
