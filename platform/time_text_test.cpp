#include "platform/time_text.h"

#include <gtest/gtest.h>

#include "platform/testing/test_env.h"

using namespace pelko;

TEST(TimeTextTest, ReadsTheLocalZoneAndWritesAShortTime) {
    pelko::testing::ScopedEnv tz("TZ", "Asia/Kolkata");
    tzset();
    pelko::testing::ScopedEnv lang("LC_ALL", "C");
    Date d = 1'797'336'000;  // 12:00 UTC
    auto t = platform::localTime(d);
    EXPECT_EQ(t.hour, 17);
    EXPECT_EQ(t.minute, 30);
    EXPECT_NE(platform::shortTime(d).find("30"), std::string::npos);
    EXPECT_TRUE(platform::isSameLocalDay(d, d + 3600));
}

TEST(TimeTextTest, ZoneOffsetsComeFromTheZoneDatabase) {
    Date d = 1'797'336'000;
    EXPECT_EQ(platform::secondsFromGMT("Asia/Kolkata", d), 19800);
    EXPECT_EQ(platform::secondsFromGMT("America/New_York", d), -18000);
    EXPECT_EQ(platform::secondsFromGMT("Nowhere/Atlantis", d), std::nullopt);
}
