/*
 * Pins down the order and lifetime rules of published values and their subscriptions. The tests
 * log callbacks from a small model, set its values, and compare the log with the expected
 * sequence. Subscriptions are held in named variables or a bag, since a discarded one would end at
 * once.
 */
#include "platform/published.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace pelko;

namespace {
// Both values name the model as their owner, so setting either fires its objectWillChange.
struct Model : ObservableObject {
    Published<int> level{this, 1};
    Published<std::string> name{this, "a"};
};
}  // namespace

TEST(PublishedTest, AnnouncesBeforeTheValueChanges) {
    Model m;
    std::vector<std::string> log;
    auto will = m.objectWillChange.subscribe([&] { log.push_back("will:" + std::to_string(m.level.get())); });
    auto sink = m.level.sinkChanges([&](const int& v) { log.push_back("new " + std::to_string(v) + " while " + std::to_string(m.level.get())); });
    m.level = 5;
    EXPECT_EQ(log, (std::vector<std::string>{"will:1", "new 5 while 1"}));
    EXPECT_EQ(m.level.get(), 5);
}

TEST(PublishedTest, AfterSetFollowsEverySetOnceTheValueIsStored) {
    Model m;
    std::vector<std::string> log;
    auto sink = m.level.sinkChanges([&](const int& v) { log.push_back("new " + std::to_string(v)); });
    auto after = m.level.afterSet([&](const int& v) { log.push_back("after " + std::to_string(v) + " holding " + std::to_string(m.level.get())); });
    m.level = 5;
    // Setting an equal value is announced and stored again: set() makes no comparison.
    m.level = 5;
    EXPECT_EQ(log, (std::vector<std::string>{"new 5", "after 5 holding 5", "new 5", "after 5 holding 5"}));
}

TEST(PublishedTest, SinkDeliversTheCurrentValueFirstAndDistinctDropsRepeats) {
    Model m;
    std::vector<int> all, distinct;
    auto a = m.level.sink([&](const int& v) { all.push_back(v); });
    auto d = m.level.sinkDistinct([&](const int& v) { distinct.push_back(v); });
    // Already the second 1 for `all`, as sink() delivered the current value on subscribing.
    // sinkDistinct() starts from that same 1, so it stays silent until 2.
    m.level = 1;
    m.level = 2;
    m.level = 2;
    EXPECT_EQ(all, (std::vector<int>{1, 1, 2, 2}));
    EXPECT_EQ(distinct, (std::vector<int>{2}));
}

TEST(PublishedTest, EndingASubscriptionDuringANotificationIsSafe) {
    Model m;
    int first = 0, second = 0;
    // Declared before the first callback so that it can be captured, but filled after it, so that
    // its slot comes later. The first send has both slots in its snapshot and skips the cancelled
    // one; the second send finds a single slot.
    Subscription s2;
    auto s1 = m.level.sinkChanges([&](const int&) {
        ++first;
        s2.cancel();  // the later subscriber must not be called any more
    });
    s2 = m.level.sinkChanges([&](const int&) { ++second; });
    m.level = 3;
    m.level = 4;
    EXPECT_EQ(first, 2);
    EXPECT_EQ(second, 0);
}

TEST(PublishedTest, ABagEndsEverySubscriptionAndOutlivingTheSignalIsHarmless) {
    int calls = 0;
    SubscriptionBag bag;
    // Declared outside the block so that it outlives the model and its signals.
    Subscription orphan;
    {
        Model m;
        bag += m.objectWillChange.subscribe([&] { ++calls; });
        m.name.sinkChanges([&](const std::string&) { ++calls; }).store(bag);
        orphan = m.level.sinkChanges([&](const int&) { ++calls; });
        // Two calls: one from objectWillChange, one from the name's own subscribers.
        m.name = "b";
        EXPECT_EQ(calls, 2);
        bag.clear();
        m.name = "c";
        EXPECT_EQ(calls, 2);
    }
    orphan.cancel();  // the model is gone; cancelling must not touch it
    EXPECT_FALSE(orphan.isActive());
}
