#include "platform/defaults.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <limits>
#include <random>

#include "platform/files.h"
#include "platform/run_loop.h"
#include "platform/testing/test_env.h"

using namespace pelko;
using namespace pelko::platform;
namespace fs = std::filesystem;

namespace {
struct DefaultsTest : ::testing::Test {
    ManualRunLoop loop;
    pelko::testing::TempDir dir;
};
}  // namespace

TEST_F(DefaultsTest, TypedValuesSurviveARestart) {
    Bytes blob{0, 1, 254, 255};
    {
        Defaults d("suite", dir.path(), &loop);
        d.set("flag", true);
        d.set("count", 42);
        d.set("ratio", 1.0);
        d.set("name", "Pelko");
        d.set("blob", blob);
        d.set("when", DateValue{1'797'336'000.5});
        d.set("list", PropertyValue::stringArray({"b", "a"}));
        d.set("nested", PropertyDictionary{{"$date", PropertyValue("not a date")}, {"n", PropertyValue(1)}});
        d.set("tagLike", PropertyDictionary{{"$data", PropertyValue("plain text")}});
        loop.runUntilIdle();
    }
    Defaults again("suite", dir.path(), &loop);
    EXPECT_EQ(again.object("flag"), PropertyValue(true));
    EXPECT_EQ(again.object("count"), PropertyValue(42));
    EXPECT_EQ(again.object("ratio"), PropertyValue(1.0));  // stays a real number
    EXPECT_EQ(again.object("name"), PropertyValue("Pelko"));
    EXPECT_EQ(again.object("blob"), PropertyValue(blob));
    EXPECT_EQ(again.object("when"), PropertyValue(DateValue{1'797'336'000.5}));
    EXPECT_EQ(again.stringArrayForKey("list"), (std::vector<std::string>{"b", "a"}));
    EXPECT_EQ(again.object("nested")->get<PropertyDictionary>()->size(), 2u);
    EXPECT_EQ(again.object("tagLike"), PropertyValue(PropertyDictionary{{"$data", PropertyValue("plain text")}}));
}

TEST_F(DefaultsTest, RegisteredValuesAreReadButNotStored) {
    Defaults d("suite", dir.path(), &loop);
    d.registerDefaults({{"volume", PropertyValue(25)}, {"on", PropertyValue(true)}});
    EXPECT_EQ(d.integerForKey("volume"), 25);
    EXPECT_TRUE(d.boolForKey("on"));
    EXPECT_FALSE(d.hasStoredValue("volume"));
    d.set("volume", 7);
    EXPECT_TRUE(d.hasStoredValue("volume"));
    d.remove("volume");
    EXPECT_EQ(d.integerForKey("volume"), 25);
    EXPECT_FALSE(d.boolForKey("absent"));
    EXPECT_EQ(d.integerForKey("absent"), 0);
}

TEST_F(DefaultsTest, ReadsOfTheWrongTypeGiveTheEmptyValue) {
    auto d = Defaults::inMemory();
    d->set("text", "hello");
    d->set("mixed", PropertyArray{PropertyValue("a"), PropertyValue(1)});
    d->set("real", 2.75);
    EXPECT_FALSE(d->boolForKey("text"));
    EXPECT_EQ(d->integerForKey("text"), 0);
    EXPECT_EQ(d->stringArrayForKey("mixed"), std::nullopt);
    EXPECT_EQ(d->integerForKey("real"), 2);
    EXPECT_FALSE(d->file().has_value());
}

// A file may hold any number: reals beyond the integers' range read as the nearest end.
TEST_F(DefaultsTest, IntegerReadsOfLargeRealsHoldAtTheEnds) {
    auto d = Defaults::inMemory();
    const int64_t most = std::numeric_limits<int64_t>::max(), least = std::numeric_limits<int64_t>::min();
    const std::pair<PropertyValue, int64_t> cases[] = {
        {1.8446744073709552e19, most},
        {-1e300, least},
        {9.2233720368547758e18, most},
        {-9.2233720368547758e18, least},
        {-2.9, -2},
        {PropertyValue("1e30"), most},
        {PropertyValue("-5e20"), least},
        {PropertyValue("nan"), 0},
        {PropertyValue("inf"), 0},
    };
    for (auto& [stored, read] : cases) {
        d->set("n", stored);
        EXPECT_EQ(d->integerForKey("n"), read) << ::testing::PrintToString(stored.value.index());
    }
}

TEST_F(DefaultsTest, WritesAreCoalescedToOnePerTurn) {
    Defaults d("suite", dir.path(), &loop);
    int writes = 0;
    d.onFileWritten = [&] { ++writes; };
    for (int i = 0; i < 100; ++i) d.set("k", i);
    d.remove("gone");
    EXPECT_EQ(writes, 0);  // nothing written until the loop turns
    EXPECT_FALSE(fs::exists(dir / "suite.json"));
    loop.runUntilIdle();
    EXPECT_EQ(writes, 1);
    EXPECT_EQ(decodePropertyDictionary(*readFile(dir / "suite.json")), (PropertyDictionary{{"k", 99}}));
    d.set("k", 100);  // the next turn's change is the next write
    d.set("j", 1);
    loop.runUntilIdle();
    EXPECT_EQ(writes, 2);
    EXPECT_TRUE(d.flush());  // nothing left to write
    EXPECT_EQ(writes, 2);
}

TEST_F(DefaultsTest, ACorruptFileIsKeptAsideAndTheSuiteStartsEmpty) {
    const std::string garbage = "{ \"half\": tru";
    writeFileAtomically(dir / "suite.json", garbage);
    Defaults d("suite", dir.path(), &loop);
    EXPECT_FALSE(d.hasStoredValue("half"));
    ASSERT_TRUE(d.setAsideFile());
    EXPECT_EQ(readFile(*d.setAsideFile()), garbage);
    d.set("fresh", 1);
    loop.runUntilIdle();
    EXPECT_EQ(readFile(*d.setAsideFile()), garbage);  // the original bytes are never written over
    Defaults again("suite", dir.path(), &loop);
    EXPECT_EQ(again.integerForKey("fresh"), 1);
}

TEST_F(DefaultsTest, AnotherSuitesDomainIsReadFromItsFile) {
    {
        Defaults old("local.old.app", dir.path(), &loop);
        old.set("x", "y");
    }
    Defaults d("suite", dir.path(), &loop);
    auto domain = d.persistentDomain("local.old.app");
    ASSERT_TRUE(domain);
    EXPECT_EQ(domain->at("x"), PropertyValue("y"));
    EXPECT_FALSE(d.persistentDomain("missing"));
}

namespace {

// A forked writer goes with the test, should the test be killed before it ends the writer.
void endsWithTheTest() {
    if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0) ::_exit(1);
}

// The generation of every "k…" key in the suite's file; none when the file is missing, and -1
// when it does not read or the keys disagree.
std::optional<int64_t> generationIn(const fs::path& file, int keys) {
    if (!fs::exists(file)) return std::nullopt;
    auto text = readFile(file);
    auto values = text ? decodePropertyDictionary(*text) : std::nullopt;
    if (!values) return -1;
    std::optional<int64_t> seen;
    for (int k = 0; k < keys; ++k) {
        auto it = values->find("k" + std::to_string(k));
        if (it == values->end() || !it->second.is<int64_t>()) return -1;
        if (seen && *seen != *it->second.get<int64_t>()) return -1;
        seen = *it->second.get<int64_t>();
    }
    return seen;
}

std::vector<std::string> filesIn(const fs::path& folder) {
    std::vector<std::string> names;
    for (auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace

// A child writes all keys of a 20 KB suite in a loop, one generation after another, and is
// killed at random moments. Each time the file reads, and holds the last generation the child
// finished or the one it was writing; nothing is set aside as corrupt, and no temporary stays.
TEST_F(DefaultsTest, AWriterKilledAtAnyMomentLeavesTheLastOrTheNextGeneration) {
    constexpr int keys = 40, rounds = 200;
    const fs::path file = dir / "suite.json";
    std::mt19937 random(26);
    int64_t onDisk = 0;  // the generation in the file between rounds; 0 while there is none
    for (int round = 0; round < rounds; ++round) {
        int progress[2];
        ASSERT_EQ(::pipe2(progress, O_CLOEXEC), 0);
        pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            endsWithTheTest();
            ::close(progress[0]);
            ManualRunLoop childLoop;
            Defaults suite("suite", dir.path(), &childLoop);
            int64_t generation = suite.integerForKey("k0");
            suite.set("padding", std::string(20'000, 'p'));
            for (;;) {
                ++generation;
                for (int k = 0; k < keys; ++k) suite.set("k" + std::to_string(k), generation);
                if (!suite.flush()) ::_exit(1);
                if (::write(progress[1], &generation, sizeof generation) != sizeof generation) ::_exit(1);
            }
        }
        ::close(progress[1]);
        // Often before its first write is done; else after one to three whole writes.
        int wait = std::uniform_int_distribution(0, 3)(random);
        int64_t finished = onDisk, reported;
        for (int i = 0; i < wait && ::read(progress[0], &reported, sizeof reported) == sizeof reported; ++i)
            finished = reported;
        ::kill(child, SIGKILL);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status)) << "the writer ended on its own in round " << round;
        while (::read(progress[0], &reported, sizeof reported) == sizeof reported) finished = reported;
        ::close(progress[0]);

        auto generation = generationIn(file, keys).value_or(0);
        ASSERT_TRUE(generation == finished || generation == finished + 1)
            << "round " << round << ": generation " << generation << " after " << finished;
        onDisk = generation;
    }
    EXPECT_GT(onDisk, 0) << "no write ever finished";
    Defaults last("suite", dir.path(), &loop);  // loading clears what a writer left
    EXPECT_EQ(last.integerForKey("k39"), onDisk);
    EXPECT_EQ(filesIn(dir.path()), std::vector<std::string>{"suite.json"});
}

// A full disk: the write fails, the file keeps its earlier contents, and the log says so. The
// disk is a 64 KB tmpfs mounted in a child's own mount namespace.
TEST_F(DefaultsTest, AFullDiskLeavesTheOldFileAndSaysSo) {
    const fs::path folder = dir / "small";
    fs::create_directories(folder);
    int report[2];
    ASSERT_EQ(::pipe2(report, O_CLOEXEC), 0);
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        endsWithTheTest();
        ::dup2(report[1], 2);  // the notices, for the parent to read
        auto unshared = [] {
            if (::unshare(CLONE_NEWNS) == 0) return true;
            uid_t uid = ::getuid();
            gid_t gid = ::getgid();
            if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) return false;
            std::string map = "0 " + std::to_string(uid) + " 1";
            appendToFile("/proc/self/setgroups", "deny");
            return appendToFile("/proc/self/uid_map", map) &&
                   appendToFile("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1");
        };
        if (!unshared() || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            ::mount("tmpfs", folder.c_str(), "tmpfs", 0, "size=64k") != 0)
            ::_exit(77);
        ManualRunLoop childLoop;
        {
            Defaults suite("suite", folder, &childLoop);
            suite.set("name", "before");
            if (!suite.flush()) ::_exit(1);
            suite.set("name", std::string(200'000, 'x'));
            if (suite.flush()) ::_exit(2);
            if (readFile(folder / "suite.json") != encodePropertyDictionary({{"name", "before"}})) ::_exit(3);
            if (filesIn(folder) != std::vector<std::string>{"suite.json"}) ::_exit(4);
            suite.set("name", "after");  // room again: the next change is written
            if (!suite.flush() || Defaults("suite", folder, &childLoop).stringForKey("name") != "after") ::_exit(5);
        }
        ::_exit(0);
    }
    ::close(report[1]);
    std::string notices;
    char chunk[512];
    for (ssize_t n; (n = ::read(report[0], chunk, sizeof chunk)) > 0;) notices.append(chunk, size_t(n));
    ::close(report[0]);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 77) GTEST_SKIP() << "no mount namespace for a small disk here";
    EXPECT_EQ(WEXITSTATUS(status), 0) << notices;
    EXPECT_NE(notices.find("could not write defaults file " + (folder / "suite.json").string() +
                           " (No space left on device); it keeps its earlier contents"),
              std::string::npos)
        << notices;
}
