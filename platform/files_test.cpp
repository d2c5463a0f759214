/*
 * Checks the file helpers on real files, and base64 on values in memory. The test of stale
 * temporaries plays the writers by hand: it creates their files by appending and holds a lock on
 * one of them.
 */
#include "platform/files.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <vector>

#include "platform/testing/test_env.h"

using namespace pelko::platform;

TEST(FilesTest, AtomicWriteReplacesAndAppendCreates) {
    pelko::testing::TempDir dir;
    // `sub` has not been created, so the first write has to make it; the second must replace the
    // bytes and not add to them.
    auto file = dir / "sub" / "a.txt";
    ASSERT_TRUE(writeFileAtomically(file, "one"));
    ASSERT_TRUE(writeFileAtomically(file, "two"));
    EXPECT_EQ(readFile(file), "two");
    ASSERT_TRUE(appendToFile(dir / "log", "a\n"));
    ASSERT_TRUE(appendToFile(dir / "log", "b\n"));
    EXPECT_EQ(readFile(dir / "log"), "a\nb\n");
    EXPECT_FALSE(readFile(dir / "missing"));
}

// A temporary whose writer died is removed; one that a writer still holds stays, and so does
// every other file.
TEST(FilesTest, OnlyTheTemporariesOfDeadWritersAreRemoved) {
    pelko::testing::TempDir dir;
    auto file = dir / "suite.json";
    ASSERT_TRUE(writeFileAtomically(file, "{}"));
    for (const char* name :
         {"suite.json.tmp-dead01", "suite.json.tmp-alive1", "other.json.tmp-dead02", "suite.json.old"})
        ASSERT_TRUE(appendToFile(dir / name, "x"));
    int alive = ::open((dir / "suite.json.tmp-alive1").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(alive, 0);
    // flock belongs to the open file, not to the process, so this lock also holds off the second
    // open that removeStaleTemporaries makes in the same process.
    ASSERT_EQ(::flock(alive, LOCK_EX), 0);

    removeStaleTemporaries(file);
    std::vector<std::string> left;
    for (auto& entry : std::filesystem::directory_iterator(dir.path())) left.push_back(entry.path().filename());
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"other.json.tmp-dead02", "suite.json", "suite.json.old",
                                              "suite.json.tmp-alive1"}));
    ::close(alive);
    // The close dropped the lock, so the same file now counts as left behind.
    removeStaleTemporaries(file);
    EXPECT_FALSE(std::filesystem::exists(dir / "suite.json.tmp-alive1"));
    EXPECT_EQ(readFile(file), "{}");
}

TEST(FilesTest, Base64RoundTripsAndRejectsGarbage) {
    // Lengths 0 to 4 cover each remainder after division by three; the last value starts with a
    // zero byte, hence its explicit length.
    for (std::string s : std::vector<std::string>{"", "f", "fo", "foo", "foob", std::string("\0\xff\x10", 3)}) {
        EXPECT_EQ(base64Decode(base64Encode(s)), s);
    }
    EXPECT_EQ(base64Encode("foobar"), "Zm9vYmFy");
    EXPECT_FALSE(base64Decode("Zm9v!"));
}
