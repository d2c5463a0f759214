#include "platform/run_loop.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <thread>
#include <vector>

#include "platform/serial_queue.h"

using namespace pelko;
using namespace pelko::platform;

TEST(ManualRunLoopTest, TimersFireInOrderOfTimeThenOfScheduling) {
    ManualRunLoop loop{1000};
    std::vector<std::string> order;
    auto b = loop.schedule(2, [&] { order.push_back("b@" + std::to_string(int(loop.now()))); });
    auto a = loop.schedule(1, [&] { order.push_back("a@" + std::to_string(int(loop.now()))); });
    auto c = loop.schedule(2, [&] { order.push_back("c"); });
    loop.post([&] { order.push_back("posted"); });
    loop.advance(0.5);
    EXPECT_EQ(order, (std::vector<std::string>{"posted"}));
    loop.advance(5);
    EXPECT_EQ(order, (std::vector<std::string>{"posted", "a@1001", "b@1002", "c"}));
    EXPECT_DOUBLE_EQ(loop.now(), 1005.5);
}

TEST(ManualRunLoopTest, CancelledAndDestroyedTimersNeverFire) {
    ManualRunLoop loop;
    int fired = 0;
    auto kept = loop.schedule(1, [&] { ++fired; });
    auto cancelled = loop.schedule(1, [&] { fired += 10; });
    cancelled.cancel();
    {
        auto dropped = loop.schedule(1, [&] { fired += 100; });
    }
    EXPECT_TRUE(kept.isActive());
    loop.advance(2);
    EXPECT_EQ(fired, 1);
    EXPECT_FALSE(kept.isActive());
}

TEST(ManualRunLoopTest, AReusableTimerFiresOnlyAtItsLastSchedulingAndCanBeSetAgain) {
    ManualRunLoop loop{0};
    std::vector<double> at;
    ReusableTimer timer(loop, [&] { at.push_back(loop.now()); });
    EXPECT_FALSE(timer.isActive());
    timer.schedule(1);
    timer.schedule(0.5);  // moved sooner: the first time no longer counts
    timer.schedule(2);    // and later again
    EXPECT_TRUE(timer.isActive());
    loop.advance(3);
    EXPECT_EQ(at, (std::vector<double>{2}));
    EXPECT_FALSE(timer.isActive());
    timer.schedule(1);  // again after firing
    loop.advance(0.5);
    timer.cancel();
    loop.advance(2);
    timer.schedule(0.25);  // and after a cancel
    loop.advance(1);
    EXPECT_EQ(at, (std::vector<double>{2, 5.75}));
    {
        ReusableTimer gone(loop, [&] { at.push_back(-1); });
        gone.schedule(0.1);
    }
    loop.advance(1);
    EXPECT_EQ(at.size(), 2u);
}

TEST(ManualRunLoopTest, RepeatingTimerKeepsItsCadenceAndCanStopItself) {
    ManualRunLoop loop{0};
    std::vector<double> at;
    Cancellable timer;
    timer = loop.repeating(0.25, [&] {
        at.push_back(loop.now());
        if (at.size() == 3) timer.cancel();
    });
    loop.advance(10);
    EXPECT_EQ(at, (std::vector<double>{0.25, 0.5, 0.75}));
}

TEST(ManualRunLoopTest, TasksPostedDuringATurnRunAfterTheCurrentOnes) {
    ManualRunLoop loop;
    std::vector<int> order;
    loop.post([&] {
        order.push_back(1);
        loop.post([&] { order.push_back(3); });
    });
    loop.post([&] { order.push_back(2); });
    loop.runUntilIdle();
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
}

TEST(ManualRunLoopTest, RunUntilStepsVirtualTimeAndQuitStopsIt) {
    ManualRunLoop loop{100};
    loop.after(1, [&] { loop.quit(); });
    int late = 0;
    loop.after(2, [&] { ++late; });
    EXPECT_FALSE(loop.runUntil(110));
    EXPECT_EQ(late, 0);
    EXPECT_TRUE(loop.runUntil(110));
    EXPECT_EQ(late, 1);
    EXPECT_DOUBLE_EQ(loop.now(), 110);
}

TEST(ManualRunLoopTest, WaitingTurnsTheLoopUntilTheConditionOrTimeout) {
    ManualRunLoop loop{0};
    bool flag = false;
    loop.after(0.3, [&] { flag = true; });
    EXPECT_TRUE(loop.runWhileWaiting([&] { return flag; }, 1));
    EXPECT_NEAR(loop.now(), 0.3, 0.011);
    EXPECT_FALSE(loop.runWhileWaiting([] { return false; }, 2));
    EXPECT_NEAR(loop.now(), 2.3, 0.011);
}

TEST(RunLoopTest, WatchesReadableFilesAndStopsWatchingWhenCancelled) {
    ManualRunLoop loop;
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    std::string got;
    auto watch = loop.watchReadable(fds[0], [&] {
        char buf[16];
        auto n = read(fds[0], buf, sizeof buf);
        got.append(buf, n > 0 ? size_t(n) : 0);
    });
    ASSERT_EQ(write(fds[1], "hi", 2), 2);
    loop.runUntilIdle();
    EXPECT_EQ(got, "hi");
    watch.cancel();
    ASSERT_EQ(write(fds[1], "x", 1), 1);
    loop.runUntilIdle();
    EXPECT_EQ(got, "hi");
    close(fds[0]);
    close(fds[1]);
}

TEST(RunLoopTest, FileWatchesTellWhatIsReadyAndAReplacedWatchLeavesItsSuccessorAlone) {
    ManualRunLoop loop;
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    std::vector<unsigned> seen;
    Cancellable first;
    first = loop.watchFile(fds[1], fileWritable, [&](unsigned ready) {
        seen.push_back(ready);
        if (seen.size() == 3) first.cancel();
    });
    loop.runUntilIdle();
    // Level-triggered: writable on every turn while it is.
    EXPECT_EQ(seen, (std::vector<unsigned>{fileWritable, fileWritable, fileWritable}));

    std::vector<unsigned> read;
    auto second = loop.watchFile(fds[0], fileReadable, [&](unsigned ready) {
        char buf[8];
        [[maybe_unused]] auto n = ::read(fds[0], buf, sizeof buf);
        read.push_back(ready);
    });
    // The reading end's watch replaced by a new one on the same descriptor; ending the old
    // handle afterwards must not end the new watch.
    Cancellable replacement;
    replacement = loop.watchFile(fds[0], fileReadable, [&](unsigned ready) {
        char buf[8];
        [[maybe_unused]] auto n = ::read(fds[0], buf, sizeof buf);
        read.push_back(ready | 0x100);
        if (ready & fileHangup) replacement.cancel();
    });
    second.cancel();
    ASSERT_EQ(write(fds[1], "x", 1), 1);
    loop.runUntilIdle();
    EXPECT_EQ(read, std::vector<unsigned>{fileReadable | 0x100});

    close(fds[1]);
    loop.runUntilIdle();
    ASSERT_FALSE(read.empty());
    EXPECT_TRUE(read.back() & fileHangup);
    EXPECT_FALSE(replacement.isActive());
    close(fds[0]);
}

TEST(ManualRunLoopTest, CountsWhatItRuns) {
    ManualRunLoop loop;
    using Counters = RunLoop::Counters;
    loop.post([] {});
    auto timer = loop.repeating(1, [] {});
    loop.advance(3);
    EXPECT_EQ(loop.counters(), (Counters{.tasks = 1, .timerFires = 3, .fileWakes = 0}));
    timer.cancel();
    loop.advance(10);  // an idle loop runs nothing
    EXPECT_EQ(loop.counters(), (Counters{.tasks = 1, .timerFires = 3, .fileWakes = 0}));
}

TEST(SystemRunLoopTest, TimersAndQuitOnTheRealClock) {
    SystemRunLoop loop;
    double start = loop.uptime();
    bool fired = false;
    loop.after(0.02, [&] {
        fired = true;
        loop.quit();
    });
    loop.run();
    EXPECT_TRUE(fired);
    EXPECT_GE(loop.uptime() - start, 0.019);
}

TEST(SystemRunLoopTest, OnlyAWaitingLoopIsWokenByAPost) {
    SystemRunLoop loop;
    // Tasks posted while the loop runs (from its own thread, as a frame is) wake nothing: it
    // runs them before it waits again.
    std::vector<int> order;
    loop.post([&] {
        order.push_back(1);
        loop.post([&] {
            order.push_back(2);
            loop.post([&] { loop.quit(); });
        });
    });
    loop.run();
    EXPECT_EQ(order, (std::vector<int>{1, 2}));
    EXPECT_EQ(loop.counters().wakeUps, 0u);

    // A post from another thread reaches the loop whether it comes before the loop waits or
    // while it does; a lost wake-up would leave it to the guard's timer.
    int reached = 0;
    bool late = false;
    for (int round = 0; round < 50 && !late; ++round) {
        auto guard = loop.schedule(2, [&] {
            late = true;
            loop.quit();
        });
        std::thread other([&] {
            loop.post([&] {
                ++reached;
                loop.quit();
            });
        });
        loop.run();
        other.join();
    }
    EXPECT_FALSE(late);
    EXPECT_EQ(reached, 50);
    EXPECT_LE(loop.counters().wakeUps, 50u);
}

TEST(SystemRunLoopTest, ATurnThatRanSomethingGoesStraightToItsWait) {
    SystemRunLoop loop;
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    ASSERT_EQ(write(fds[1], "x", 1), 1);
    // As a frame follows a sound block: the descriptor is read, its callback posts a task, the
    // task sets a short timer and the timer ends the run.
    auto watch = loop.watchReadable(fds[0], [&] {
        char c;
        [[maybe_unused]] auto n = read(fds[0], &c, 1);
        loop.post([&] { loop.after(0.002, [&] { loop.quit(); }); });
    });
    const auto before = loop.counters().waits;
    loop.run();
    // The descriptor's, the timer's and the one after quit: none between the task and its wait.
    EXPECT_EQ(loop.counters().waits - before, 3u);
    close(fds[0]);
    close(fds[1]);
}

TEST(SerialQueueTest, ResultsHopBackToTheLoopInOrder) {
    ManualRunLoop loop;
    SerialQueue queue("pelko.test");
    std::vector<int> results;
    for (int i = 0; i < 5; ++i) queue.async([i] { return i * i; }, loop, [&](int r) { results.push_back(r); });
    queue.waitUntilIdle();
    EXPECT_TRUE(results.empty());  // nothing runs on the loop until it turns
    loop.runUntilIdle();
    EXPECT_EQ(results, (std::vector<int>{0, 1, 4, 9, 16}));
}
