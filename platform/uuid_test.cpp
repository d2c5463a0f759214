/*
 * Checks that a hundred identifiers differ and that the text has its length, hyphen, version and
 * variant digits in place.
 */
#include "platform/uuid.h"

#include <gtest/gtest.h>

#include <set>

using namespace pelko;

TEST(UuidTest, IsFreshEachTimeAndWrittenAsVersionFourText) {
    std::set<Uuid> seen;
    for (int i = 0; i < 100; ++i) seen.insert(Uuid::make());
    EXPECT_EQ(seen.size(), 100u);
    auto text = Uuid::make().text();
    ASSERT_EQ(text.size(), 36u);
    EXPECT_EQ(text[8], '-');
    EXPECT_EQ(text[14], '4');
    EXPECT_NE(std::string("89AB").find(text[19]), std::string::npos);
}
