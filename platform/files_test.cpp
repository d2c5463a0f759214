#include "platform/files.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/testing/test_env.h"

using namespace pelko::platform;

TEST(FilesTest, AtomicWriteReplacesAndAppendCreates) {
    pelko::testing::TempDir dir;
    auto file = dir / "sub" / "a.txt";
    ASSERT_TRUE(writeFileAtomically(file, "one"));
    ASSERT_TRUE(writeFileAtomically(file, "two"));
    EXPECT_EQ(readFile(file), "two");
    ASSERT_TRUE(appendToFile(dir / "log", "a\n"));
    ASSERT_TRUE(appendToFile(dir / "log", "b\n"));
    EXPECT_EQ(readFile(dir / "log"), "a\nb\n");
    EXPECT_FALSE(readFile(dir / "missing"));
}

TEST(FilesTest, Base64RoundTripsAndRejectsGarbage) {
    for (std::string s : std::vector<std::string>{"", "f", "fo", "foo", "foob", std::string("\0\xff\x10", 3)}) {
        EXPECT_EQ(base64Decode(base64Encode(s)), s);
    }
    EXPECT_EQ(base64Encode("foobar"), "Zm9vYmFy");
    EXPECT_FALSE(base64Decode("Zm9v!"));
}
