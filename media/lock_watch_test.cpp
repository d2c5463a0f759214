/*
 * Drives a LockWatch through an in-memory session and a run loop turned by hand, so messages
 * arrive and checks fall due when a test turns the loop or advances its clock. Each LockWatchTest
 * builds its own watch, after setting the session up where the starting state matters. The rule
 * that keeps a lock is also tested alone, as a table, and the layer's maker comes last.
 */
#include "media/lock_watch.h"

#include <gtest/gtest.h>

#include "media/lock_screen_layer.h"

namespace pelko {
namespace {

using platform::ManualRunLoop;
using platform::MemorySessionLock;

class LockWatchTest : public ::testing::Test {
protected:
    ManualRunLoop loop;
    MemorySessionLock session;
};

TEST_F(LockWatchTest, FollowsTheMessagesOnTheNextTurn) {
    LockWatch watch(loop, session, LockWatch::Copy::interactive);
    std::vector<bool> seen;
    auto sub = watch.isLocked.sinkChanges([&](bool v) { seen.push_back(v); });
    session.lock();
    EXPECT_FALSE(watch.isLocked.get());
    loop.runUntilIdle();
    EXPECT_TRUE(watch.isLocked.get());
    // A second lock and a second unlock are no changes, so the sink hears two values in all.
    session.lock();
    session.unlock();
    session.unlock();
    loop.runUntilIdle();
    EXPECT_EQ(seen, (std::vector<bool>{true, false}));
}

TEST_F(LockWatchTest, AnUnconfirmedLockEndsAtTheFirstCheckPastTenSeconds) {
    LockWatch watch(loop, session, LockWatch::Copy::interactive);
    session.heardLock.send();  // the message, but the session never says locked
    loop.runUntilIdle();
    loop.advance(5);
    session.heardLock.send();  // a repeat moves neither the clock nor the timer
    loop.runUntilIdle();
    loop.advance(6.9);  // checks at 2, 4, 6, 8 and 10 s keep it
    EXPECT_TRUE(watch.isLocked.get());
    loop.advance(0.2);  // the check at 12 s
    EXPECT_FALSE(watch.isLocked.get());
}

TEST_F(LockWatchTest, UnlocksWhenTheSessionStopsSayingLockedWithoutAMessage) {
    LockWatch watch(loop, session, LockWatch::Copy::interactive);
    session.lock();
    loop.runUntilIdle();
    loop.advance(30);
    EXPECT_TRUE(watch.isLocked.get());
    // No message goes with this: the next check, at most 2 s on, has to notice it.
    session.setSessionLocked(false);
    loop.advance(2);
    EXPECT_FALSE(watch.isLocked.get());
}

TEST_F(LockWatchTest, StartsLockedWhenTheSessionIs) {
    session.setSessionLocked(true);
    LockWatch watch(loop, session, LockWatch::Copy::interactive);
    EXPECT_TRUE(watch.isLocked.get());
}

TEST_F(LockWatchTest, ATestCopyNeverLocks) {
    session.setSessionLocked(true);
    LockWatch watch(loop, session, LockWatch::Copy::test);
    session.lock();
    loop.advance(5);
    EXPECT_FALSE(watch.isLocked.get());
}

TEST(LockWatchRule, StaysLocked) {
    struct Case {
        bool sessionLocked, sawLock;
        double seconds;
        bool stays;
    };
    // Once the session has been seen locked, its word alone decides, so the lock ends even at 2 s.
    // If it was never seen locked, the lock holds up to and including 10 s.
    const Case cases[] = {
        {true, false, 100, true},  {true, true, 100, true},   {false, true, 2, false},
        {false, false, 10, true},  {false, false, 10.01, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(LockWatch::staysLocked(c.sessionLocked, c.sawLock, c.seconds), c.stays)
            << c.sessionLocked << c.sawLock << c.seconds;
}

TEST(LockScreenLayerTest, LinuxHasNone) {
    EXPECT_EQ(LockScreenLayer::make(), nullptr);
    LockScreenLayer::setMaker([] { return std::make_unique<MemoryLockScreenLayer>(); });
    EXPECT_NE(LockScreenLayer::make(), nullptr);
    // The maker outlives the test, so it is taken out again.
    LockScreenLayer::setMaker(nullptr);
}

}  // namespace
}  // namespace pelko
