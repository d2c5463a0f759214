/*
 * Checks sleep and wake notices on a private bus, where one connection takes logind's name and
 * sends PrepareForSleep itself. Subscriptions count the notices in `woke` and `slept` while the
 * loop runs. The clock and zone watches are started too but not exercised.
 */
#include "platform/linux/linux_system_time_events.h"

#include <gtest/gtest.h>
#include <sdbus-c++/sdbus-c++.h>

#include "platform/run_loop.h"
#include "platform/testing/private_bus.h"
#include "platform/testing/test_env.h"

namespace pelko::platform {
namespace {

constexpr const char* managerInterface = "org.freedesktop.login1.Manager";

// Sends PrepareForSleep as the given connection (logind, or anyone else).
struct SleepSender {
    // Does not request a bus name: the caller does that beforehand if the sender is to pass for
    // logind, which lets the same type play a stranger.
    explicit SleepSender(std::unique_ptr<sdbus::IConnection> c) : connection(std::move(c)) {
        object = sdbus::createObject(*connection, "/org/freedesktop/login1");
        object->registerSignal("PrepareForSleep").onInterface(managerInterface).withParameters<bool>();
        object->finishRegistration();
    }
    void send(bool starting) {
        object->emitSignal("PrepareForSleep").onInterface(managerInterface).withArguments(starting);
    }
    std::unique_ptr<sdbus::IConnection> connection;
    std::unique_ptr<sdbus::IObject> object;
};

class LinuxSystemTimeEventsTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(bus.address().empty()) << "dbus-daemon did not start";
        auto login = sdbus::createSessionBusConnectionWithAddress(bus.address());
        // The name is taken before the events are made, since their start looks up its owner.
        login->requestName("org.freedesktop.login1");
        logind = std::make_unique<SleepSender>(std::move(login));
        events = makeLinuxSystemTimeEvents(loop, sdbus::createSessionBusConnectionWithAddress(bus.address()));
        ASSERT_TRUE(events);
        wakes = events->didWake.subscribe([this] { ++woke; });
        sleeps = events->willSleep.subscribe([this] { ++slept; });
    }

    // The loop comes first and the subscriptions after the events, so teardown ends the
    // subscriptions, then the events, and the loop last.
    SystemRunLoop loop;
    pelko::testing::PrivateBus bus{loop};
    std::unique_ptr<SleepSender> logind;
    std::unique_ptr<SystemTimeEvents> events;
    Subscription wakes, sleeps;
    int woke = 0, slept = 0;
};

TEST_F(LinuxSystemTimeEventsTest, GoingToSleepAndWakingAreHeard) {
    logind->send(true);  // going to sleep is not a wake
    logind->send(false);
    // Both signals come from one connection and arrive in the order sent, so once the wake is
    // counted the sleep has been as well.
    loop.runWhileWaiting([&] { return woke > 0; }, pelko::testing::liveLimit);
    EXPECT_EQ(slept, 1);
    EXPECT_EQ(woke, 1);
}

TEST_F(LinuxSystemTimeEventsTest, OnlyLogindMayReportAWake) {
    SleepSender impostor(sdbus::createSessionBusConnectionWithAddress(bus.address()));
    impostor.send(false);
    // A round trip from the impostor: the bus has routed its signal before logind's below.
    auto daemon = sdbus::createProxy(*impostor.connection, "org.freedesktop.DBus", "/org/freedesktop/DBus");
    std::string id;
    daemon->callMethod("GetId").onInterface("org.freedesktop.DBus").storeResultsTo(id);
    logind->send(true);
    // Logind's own comes after the impostor's: once it is heard, so was the impostor.
    EXPECT_TRUE(loop.runWhileWaiting([&] { return slept == 1; }, pelko::testing::liveLimit));
    EXPECT_EQ(woke, 0);
    // Shows that a real wake still gets through after a stranger's was refused, and that it is
    // counted once.
    logind->send(false);
    loop.runWhileWaiting([&] { return woke > 0; }, pelko::testing::liveLimit);
    EXPECT_EQ(woke, 1);
}

}  // namespace
}  // namespace pelko::platform
