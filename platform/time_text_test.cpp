/*
 * Checks that timeWithSeconds follows TZ, calling tzset() after each change and leaving out the
 * hour, whose form depends on the locale.
 */
#include "platform/time_text.h"

#include <gtest/gtest.h>

#include <ctime>

#include "platform/testing/test_env.h"

using namespace pelko;

TEST(TimeTextTest, TimeWithSecondsInTheLocalZone) {
    std::string text;
    {
        pelko::testing::ScopedEnv tz("TZ", "Asia/Kolkata");
        tzset();
        text = platform::timeWithSeconds(1'797'336'005);  // 12:00:05 UTC, 17:30:05 there
    }
    tzset();
    EXPECT_NE(text.find("30:05"), std::string::npos) << text;
}
