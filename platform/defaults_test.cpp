#include "platform/defaults.h"

#include <gtest/gtest.h>

#include <fstream>
#include <limits>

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
    for (int i = 0; i < 100; ++i) d.set("k", i);
    EXPECT_FALSE(fs::exists(dir / "suite.json"));  // nothing written until the loop turns
    loop.runUntilIdle();
    auto text = readFile(dir / "suite.json");
    ASSERT_TRUE(text);
    EXPECT_NE(text->find("99"), std::string::npos);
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
