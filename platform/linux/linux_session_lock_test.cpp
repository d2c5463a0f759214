/*
 * Drives the lock service against fake logind and screensaver services on a private bus, with both
 * of its connections going to that one bus. Notices are appended to `heard` while waitFor() runs
 * the loop, so each test emits a signal, waits, then compares the list in order. The answers of
 * sessionIsLocked() are steered separately, through the fields of the fake services.
 */
#include "platform/linux/linux_session_lock.h"

#include <gtest/gtest.h>
#include <sdbus-c++/sdbus-c++.h>

#include "platform/testing/fake_lock_services.h"
#include "platform/testing/private_bus.h"
#include "platform/testing/test_env.h"

namespace pelko::platform {
namespace {

constexpr const char* sessionInterface = pelko::testing::FakeLockServices::sessionInterface;
constexpr const char* sessionPath = pelko::testing::FakeLockServices::sessionPath;
constexpr const char* screensaverInterface = pelko::testing::FakeLockServices::screensaverInterface;

class LinuxSessionLockTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(bus.address().empty()) << "dbus-daemon did not start";
        // The fake services must be on the bus before the lock is made, because its constructor
        // already asks for the session.
        desktop = std::make_unique<pelko::testing::FakeLockServices>(bus.address());
        lock = makeLinuxSessionLock(loop, sdbus::createSessionBusConnectionWithAddress(bus.address()),
                                    sdbus::createSessionBusConnectionWithAddress(bus.address()));
        ASSERT_TRUE(lock);
        locks = lock->heardLock.subscribe([this] { heard.push_back("lock"); });
        unlocks = lock->heardUnlock.subscribe([this] { heard.push_back("unlock"); });
    }
    // The count is the total heard since SetUp, not the number of new notices, so a test waits for
    // 1 and then 2. Running out of time does not fail here; the later comparison of `heard` does.
    void waitFor(size_t count) {
        loop.runWhileWaiting([&] { return heard.size() >= count; }, pelko::testing::liveLimit);
    }

    // The loop is declared first and the subscriptions last, so the loop outlives everything built
    // on it and the subscriptions end before the lock does.
    SystemRunLoop loop;
    pelko::testing::PrivateBus bus{loop};
    std::unique_ptr<pelko::testing::FakeLockServices> desktop;
    std::unique_ptr<SessionLockService> lock;
    std::vector<std::string> heard;
    Subscription locks, unlocks;
};

TEST_F(LinuxSessionLockTest, HearsTheSessionLockAndUnlockAndAsksItsHint) {
    EXPECT_FALSE(lock->sessionIsLocked());
    desktop->session->emitSignal("Lock").onInterface(sessionInterface);
    waitFor(1);
    // Set without a PropertiesChanged signal: the direct question sees the new hint, while `heard`
    // gets no entry for it.
    desktop->lockedHint = true;
    EXPECT_TRUE(lock->sessionIsLocked());
    desktop->session->emitSignal("Unlock").onInterface(sessionInterface);
    waitFor(2);
    EXPECT_EQ(heard, (std::vector<std::string>{"lock", "unlock"}));
}

TEST_F(LinuxSessionLockTest, ALockerThatSetsTheHintCountsAsALock) {
    desktop->lockedHint = true;
    desktop->session->emitPropertiesChangedSignal(sessionInterface, {"LockedHint"});
    waitFor(1);
    EXPECT_EQ(heard, std::vector<std::string>{"lock"});
}

TEST_F(LinuxSessionLockTest, FollowsTheScreensaver) {
    // The field feeds the answer to the direct question and the signal feeds `heard`, so both have
    // to be changed. The hint stays untouched, which makes sessionIsLocked() go on to the
    // screensaver.
    desktop->saverActive = true;
    desktop->saver->emitSignal("ActiveChanged").onInterface(screensaverInterface).withArguments(true);
    waitFor(1);
    EXPECT_TRUE(lock->sessionIsLocked());
    desktop->saverActive = false;
    desktop->saver->emitSignal("ActiveChanged").onInterface(screensaverInterface).withArguments(false);
    waitFor(2);
    EXPECT_FALSE(lock->sessionIsLocked());
    EXPECT_EQ(heard, (std::vector<std::string>{"lock", "unlock"}));
}

TEST_F(LinuxSessionLockTest, IgnoresLockMessagesFromAnyoneButTheService) {
    // Uses the same path, interface and signal name as the real session, so the sender is what
    // tells the two apart.
    auto impostor = sdbus::createSessionBusConnectionWithAddress(bus.address());
    auto fake = sdbus::createObject(*impostor, sessionPath);
    fake->registerSignal("Lock").onInterface(sessionInterface);
    fake->finishRegistration();
    fake->emitSignal("Lock").onInterface(sessionInterface);
    // A round trip from the impostor: the bus has routed its signal before the real one below.
    auto daemon = sdbus::createProxy(*impostor, "org.freedesktop.DBus", "/org/freedesktop/DBus");
    std::string id;
    daemon->callMethod("GetId").onInterface("org.freedesktop.DBus").storeResultsTo(id);
    // An Unlock is sent because it differs from the impostor's Lock: had that been accepted, the
    // list would start with "lock".
    desktop->session->emitSignal("Unlock").onInterface(sessionInterface);
    waitFor(1);
    EXPECT_EQ(heard, std::vector<std::string>{"unlock"});
}

}  // namespace
}  // namespace pelko::platform
