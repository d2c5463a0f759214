/*
 * Drives the models behind two live activities with hand-made input and a hand-moved clock, so
 * nothing here waits for real time. The call tests either feed lists of recording applications
 * straight to the monitor or let its timer poll a fake process list. The download tests publish
 * progress objects to a fake service, then let the run loop deliver them before reading the mean.
 * Timer ticks and deliveries happen when a test moves the loop on, so every expectation depends on
 * the advance or idle run before it.
 */
#include <gtest/gtest.h>

#include "notch/call_monitor.h"
#include "notch/download_progress.h"
#include "platform/recording_apps.h"

using namespace pelko;
using Apps = std::vector<std::string>;

namespace {
constexpr Date t0 = 1'797'336'000;

// One poll: the applications recording at that moment and the call expected once the monitor has
// seen them.
struct CallStep {
    Apps apps;
    std::optional<std::string> call;  // the call's application after this poll
    // When empty, the start time goes unchecked; it does not mean that no start is expected.
    std::optional<Date> since;
};

// Calls update directly, with poll i at t0 + 2i seconds, so neither the timer nor the shared
// process list takes part. The monitor keeps its candidate between steps, which makes the order of
// the steps part of each case.
void runSteps(CallMonitor& m, const std::vector<CallStep>& steps) {
    for (size_t i = 0; i < steps.size(); ++i) {
        m.update(steps[i].apps, t0 + 2.0 * double(i));
        auto& c = m.call.get();
        EXPECT_EQ(c ? std::optional(c->bundleID) : std::nullopt, steps[i].call) << "poll " << i;
        if (steps[i].since) {
            EXPECT_TRUE(c.has_value());
            if (c) {
                EXPECT_EQ(c->since, *steps[i].since) << "poll " << i;
            }
        }
    }
}
}  // namespace

// In the last two steps com.other is confirmed at t0 + 12 but counts from t0 + 10, the poll at
// which the earlier call ended, although it had been recording since t0 + 6.
TEST(CallMonitorTest, ConfirmsOnTheSecondPollAndLastsWhileItRecords) {
    platform::ManualRunLoop loop{t0};
    CallMonitor m{loop};
    runSteps(m, {
        {{"us.zoom.xos"}, std::nullopt, std::nullopt},
        {{}, std::nullopt, std::nullopt},                               // a single poll never becomes a call
        {{"us.zoom.xos"}, std::nullopt, std::nullopt},
        {{"us.zoom.xos", "com.other"}, "us.zoom.xos", t0 + 4},            // since = the first of the two polls
        {{"com.other", "us.zoom.xos"}, "us.zoom.xos", t0 + 4},            // others do not change it
        {{"com.other"}, std::nullopt, std::nullopt},                      // stops: cleared, com.other is the candidate
        {{"com.other"}, "com.other", t0 + 10},
    });
}

// Both applications record at all four polls, yet the first of the list changes each time, so no
// candidate is seen twice running.
TEST(CallMonitorTest, AlternatingLeadersNeverBecomeACall) {
    platform::ManualRunLoop loop{t0};
    CallMonitor m{loop};
    runSteps(m, {{{"a", "b"}, std::nullopt, {}}, {{"b", "a"}, std::nullopt, {}}, {{"a", "b"}, std::nullopt, {}},
                 {{"b", "a"}, std::nullopt, {}}});
}

// Matching ignores case: LOCAL.PELKO and HELPER count like their lower-case forms. The owner is
// what stands before the helper part, with anything after it dropped too.
TEST(CallMonitorTest, BackgroundAndHelperIdentifiers) {
    struct Case { const char* id; bool background; } cases[] = {
        {"com.apple.corespeechd", true}, {"com.apple.SiriNCService", true}, {"com.apple.dictationim", true},
        {"com.apple.audiod", true},      {"com.apple.FaceTime", false},     {"LOCAL.PELKO.app.selftest", true},
        {"us.zoom.xos", false}};
    for (auto& c : cases) EXPECT_EQ(CallMonitor::isBackground(c.id), c.background) << c.id;
    EXPECT_EQ(CallMonitor::owner("com.google.Chrome.HELPER.renderer"), "com.google.Chrome");
    EXPECT_EQ(CallMonitor::owner("com.tinyspeck.slackmacgap.helper"), "com.tinyspeck.slackmacgap");
    EXPECT_EQ(CallMonitor::owner("us.zoom.xos"), "us.zoom.xos");
}

TEST(CallMonitorTest, PollsEveryTwoSecondsAndSwitchingOffClears) {
    platform::ManualRunLoop loop{t0};
    platform::MemoryRecordingApps apps;
    platform::RecordingApps::setShared(&apps);
    // The background process comes first and must be passed over; the helper must be reported
    // under its owner's identifier.
    apps.processes = {{4242, "com.apple.corespeechd"}, {4243, "us.zoom.xos.helper"}};
    CallMonitor m{loop};
    m.setRunning(true);
    // The first poll comes two seconds after switching on, not at once. It makes the candidate,
    // and the poll at t0 + 4 confirms it with the start t0 + 2.
    loop.advance(2);
    EXPECT_FALSE(m.call.get());
    loop.advance(2);
    ASSERT_TRUE(m.call.get());
    EXPECT_EQ(*m.call.get(), (CallMonitor::Call{"us.zoom.xos", t0 + 2}));
    m.setRunning(false);
    EXPECT_FALSE(m.call.get());
    m.setRunning(true);  // starts with no candidate
    loop.advance(2);
    EXPECT_FALSE(m.call.get());
    // The list is a local of this test, so the shared pointer is cleared before it goes.
    platform::RecordingApps::setShared(nullptr);
}

namespace {
// The loop and the service are declared before the model because its constructor takes both, and
// members are built in order of declaration.
struct DownloadsFixture : testing::Test {
    platform::ManualRunLoop loop{t0};
    platform::MemoryFileProgress service;
    DownloadProgress progress{loop, "/home/u/Downloads", service};

    // Returns the object so that a test can change it after publishing; its id joins ids in order
    // of publication, for a later withdrawal.
    std::shared_ptr<platform::FileProgress> publish(double fraction, const char* file = "/home/u/Downloads/a.zip") {
        auto p = std::make_shared<platform::FileProgress>();
        p->fractionCompleted = fraction;
        ids.push_back(service.publish(p, file));
        return p;
    }
    std::vector<int> ids;
};
}  // namespace

TEST_F(DownloadsFixture, MeanOfTheLiveDeterminateDownloads) {
    progress.setRunning(true);
    EXPECT_EQ(progress.fraction.get(), std::nullopt);
    auto a = publish(0.2);
    auto b = publish(0.6);
    publish(0.9, "/home/u/Documents/elsewhere.bin");  // outside the folder
    // Publications reach the model through the loop, so the mean, (0.2 + 0.6) / 2 = 0.4, is there
    // only after this.
    loop.runUntilIdle();
    EXPECT_DOUBLE_EQ(*progress.fraction.get(), 0.4);
    b->isFinished = true;
    loop.advance(0.5);  // the refresh timer sees the change
    EXPECT_DOUBLE_EQ(*progress.fraction.get(), 0.2);
    // With b finished and a indeterminate no share is left to average, but a download is still
    // live: the result is 0, not empty.
    a->isIndeterminate = true;
    loop.advance(0.5);
    EXPECT_EQ(progress.fraction.get(), 0.0);
    // These are a and b. The file outside the folder stays published and still does not count as
    // active.
    service.withdraw(ids[0]);
    service.withdraw(ids[1]);
    loop.runUntilIdle();
    EXPECT_EQ(progress.fraction.get(), std::nullopt);
    EXPECT_EQ(progress.activeCount(), 0u);
}

TEST_F(DownloadsFixture, ProgressArrivingAfterSwitchingOffIsIgnored) {
    progress.setRunning(true);
    publish(0.3);  // its hop to the loop is still pending
    progress.setRunning(false);
    loop.runUntilIdle();
    EXPECT_EQ(progress.fraction.get(), std::nullopt);
    EXPECT_EQ(progress.activeCount(), 0u);
    EXPECT_EQ(service.subscriberCount(), 0u);

    progress.setRunning(true);
    // ids keeps growing over both runs, so index 0 is the progress published before switching off.
    service.withdraw(ids[0]);  // a withdrawal from the earlier run changes nothing
    publish(0.5);
    loop.runUntilIdle();
    EXPECT_EQ(progress.fraction.get(), 0.5);
}
