#include "platform/linux/linux_session_lock.h"

#include <gtest/gtest.h>
#include <sdbus-c++/sdbus-c++.h>

#include <atomic>

#include "platform/testing/private_bus.h"

namespace pelko::platform {
namespace {

constexpr const char* sessionInterface = "org.freedesktop.login1.Session";
constexpr const char* sessionPath = "/org/freedesktop/login1/session/_31";
constexpr const char* screensaverInterface = "org.freedesktop.ScreenSaver";

// logind and a screensaver, as far as the lock needs them, on a private bus.
struct FakeDesktop {
    explicit FakeDesktop(const std::string& address) {
        login = sdbus::createSessionBusConnectionWithAddress(address);
        login->requestName("org.freedesktop.login1");
        manager = sdbus::createObject(*login, "/org/freedesktop/login1");
        manager->registerMethod("GetSession")
            .onInterface("org.freedesktop.login1.Manager")
            .implementedAs([](const std::string&) { return sdbus::ObjectPath(sessionPath); });
        manager->finishRegistration();
        session = sdbus::createObject(*login, sessionPath);
        session->registerProperty("LockedHint").onInterface(sessionInterface).withGetter([this] {
            return lockedHint.load();
        });
        session->registerSignal("Lock").onInterface(sessionInterface);
        session->registerSignal("Unlock").onInterface(sessionInterface);
        session->finishRegistration();
        login->enterEventLoopAsync();

        saverBus = sdbus::createSessionBusConnectionWithAddress(address);
        saverBus->requestName(screensaverInterface);
        saver = sdbus::createObject(*saverBus, "/org/freedesktop/ScreenSaver");
        saver->registerMethod("GetActive").onInterface(screensaverInterface).implementedAs([this] {
            return saverActive.load();
        });
        saver->registerSignal("ActiveChanged").onInterface(screensaverInterface).withParameters<bool>();
        saver->finishRegistration();
        saverBus->enterEventLoopAsync();
    }
    ~FakeDesktop() {
        login->leaveEventLoop();
        saverBus->leaveEventLoop();
    }

    std::unique_ptr<sdbus::IConnection> login, saverBus;
    std::unique_ptr<sdbus::IObject> manager, session, saver;
    std::atomic<bool> lockedHint{false}, saverActive{false};
};

class LinuxSessionLockTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(bus.address().empty()) << "dbus-daemon did not start";
        desktop = std::make_unique<FakeDesktop>(bus.address());
        lock = makeLinuxSessionLock(loop, sdbus::createSessionBusConnectionWithAddress(bus.address()),
                                    sdbus::createSessionBusConnectionWithAddress(bus.address()));
        ASSERT_TRUE(lock);
        locks = lock->heardLock.subscribe([this] { heard.push_back("lock"); });
        unlocks = lock->heardUnlock.subscribe([this] { heard.push_back("unlock"); });
    }
    void waitFor(size_t count) {
        loop.runWhileWaiting([&] { return heard.size() >= count; }, 5);
    }

    SystemRunLoop loop;
    pelko::testing::PrivateBus bus{loop};
    std::unique_ptr<FakeDesktop> desktop;
    std::unique_ptr<SessionLockService> lock;
    std::vector<std::string> heard;
    Subscription locks, unlocks;
};

TEST_F(LinuxSessionLockTest, HearsTheSessionLockAndUnlockAndAsksItsHint) {
    EXPECT_FALSE(lock->sessionIsLocked());
    desktop->session->emitSignal("Lock").onInterface(sessionInterface);
    waitFor(1);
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
    auto impostor = sdbus::createSessionBusConnectionWithAddress(bus.address());
    auto fake = sdbus::createObject(*impostor, sessionPath);
    fake->registerSignal("Lock").onInterface(sessionInterface);
    fake->finishRegistration();
    fake->emitSignal("Lock").onInterface(sessionInterface);
    // A round trip from the impostor: the bus has routed its signal before the real one below.
    auto daemon = sdbus::createProxy(*impostor, "org.freedesktop.DBus", "/org/freedesktop/DBus");
    std::string id;
    daemon->callMethod("GetId").onInterface("org.freedesktop.DBus").storeResultsTo(id);
    desktop->session->emitSignal("Unlock").onInterface(sessionInterface);
    waitFor(1);
    EXPECT_EQ(heard, std::vector<std::string>{"unlock"});
}

}  // namespace
}  // namespace pelko::platform
