/*
 * Exercises the inhibitor against a fake screensaver on a private bus, so the user's own desktop
 * is not involved. The fixture starts the bus and the fake, and make() builds an inhibitor with no
 * display, which leaves the bus as its sole route. Tests remove the fake to reach the failure and
 * X server paths. The inhibitor's own view, listedHolds(), is compared with what the fake
 * recorded.
 */
#include "platform/linux/linux_idle_inhibitor.h"

#include <gtest/gtest.h>
#include <sdbus-c++/sdbus-c++.h>
#include <sys/wait.h>

#include "platform/process.h"
#include "platform/run_loop.h"
#include "platform/testing/fake_screensaver.h"
#include "platform/testing/private_bus.h"
#include "platform/testing/test_env.h"
#include "platform/x11/virtual_display.h"

extern char** environ;

namespace pelko::platform {
namespace {

class LinuxIdleInhibitorTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(bus.address().empty()) << "dbus-daemon did not start";
        saver = std::make_unique<pelko::testing::FakeScreenSaver>(bus.address());
    }
    std::unique_ptr<LinuxIdleInhibitor> make() {
        return std::make_unique<LinuxIdleInhibitor>(sdbus::createSessionBusConnectionWithAddress(bus.address()),
                                                    nullptr);
    }
    // The desktop hears of a client leaving through the bus, a moment later.
    bool eventually(const std::function<bool()>& holds) {
        // The condition is evaluated once more after waiting, so a timeout shows up as false.
        loop.runWhileWaiting([&] { return holds(); }, pelko::testing::liveLimit);
        return holds();
    }

    // The loop must be declared before the bus, whose initialiser uses it. Reverse destruction
    // then removes the fake first, the bus next and the loop last.
    SystemRunLoop loop;
    pelko::testing::PrivateBus bus{loop};
    std::unique_ptr<pelko::testing::FakeScreenSaver> saver;
};

TEST_F(LinuxIdleInhibitorTest, AHoldIsTheDesktopsInhibitorWhileItLasts) {
    auto inhibitor = make();
    auto hold = inhibitor->inhibit("Pelko: Stay awake");
    ASSERT_NE(hold, IdleInhibitor::none);
    auto listed = saver->inhibitors();
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0].application, "Pelko");
    EXPECT_EQ(listed[0].reason, "Pelko: Stay awake");
    EXPECT_EQ(inhibitor->listedHolds(), std::vector<std::string>{"Pelko: Stay awake"});

    auto second = inhibitor->inhibit("Pelko: Lock Screen cover");
    EXPECT_NE(second, hold);
    EXPECT_EQ(saver->count(), 2u);
    inhibitor->release(hold);
    // Releasing the same hold again must leave the second hold in place, which the next check
    // confirms.
    inhibitor->release(hold);  // once only
    EXPECT_EQ(inhibitor->listedHolds(), std::vector<std::string>{"Pelko: Lock Screen cover"});
    inhibitor->release(second);
    EXPECT_EQ(saver->count(), 0u);
    // An empty list is expected here, not a missing value: the desktop still answers.
    EXPECT_EQ(inhibitor->listedHolds(), std::vector<std::string>{});

    EXPECT_TRUE(inhibitor->declareUserActivity());
    EXPECT_EQ(saver->activity(), 1);
}

TEST_F(LinuxIdleInhibitorTest, HoldsEndWhenTheHolderGoesOrDies) {
    auto inhibitor = make();
    inhibitor->inhibit("Pelko: Stay awake");
    inhibitor.reset();  // as at exit
    // This can be checked at once, because the destructor's UnInhibit call waits for its reply.
    EXPECT_EQ(saver->count(), 0u);

    // A holder killed while holding: the desktop drops its inhibitor when its bus name leaves.
    std::string address = "DBUS_SESSION_BUS_ADDRESS=" + bus.address();
    // The child's environment holds the bus address alone, so it connects to the private bus.
    std::vector<char*> env{address.data(), nullptr};
    char mode[] = "--hold-and-crash";
    char* args[] = {const_cast<char*>(PELKO_FAKE_SCREENSAVER), mode, nullptr};
    pid_t child = spawnChild(PELKO_FAKE_SCREENSAVER, args, env.data(), {});
    ASSERT_GT(child, 0);
    int status = 0;
    waitpid(child, &status, 0);
    // Death by a signal shows that the child reached its deliberate crash; an ordinary exit would
    // mean that it never held anything, and the count of 0 below would prove nothing.
    ASSERT_TRUE(WIFSIGNALED(status)) << "the holder took no hold";
    EXPECT_TRUE(eventually([&] { return saver->count() == 0; }));
}

TEST_F(LinuxIdleInhibitorTest, WithoutADesktopOrDisplayNothingIsHeld) {
    // The bus still runs but nobody owns the screensaver name, so the calls fail with errors. The
    // second inhibitor below covers the other case, with no connection at all.
    saver.reset();
    auto inhibitor = make();
    EXPECT_EQ(inhibitor->inhibit("Pelko: Stay awake"), IdleInhibitor::none);
    EXPECT_EQ(inhibitor->listedHolds(), std::nullopt);
    LinuxIdleInhibitor nothing(nullptr, nullptr);
    EXPECT_EQ(nothing.inhibit("Pelko: Stay awake"), IdleInhibitor::none);
    EXPECT_FALSE(nothing.declareUserActivity());
}

// Where no desktop answers on the bus, the X server's screen saver is suspended instead.
TEST_F(LinuxIdleInhibitorTest, FallsBackToTheXServersScreenSaver) {
    if (!VirtualDisplay::available()) GTEST_SKIP() << "Xvfb is not installed";
    auto display = VirtualDisplay::start({});
    ASSERT_TRUE(display);
    // With the fake gone the bus call fails, which forces the X path.
    saver.reset();
    LinuxIdleInhibitor inhibitor(sdbus::createSessionBusConnectionWithAddress(bus.address()), display->name().c_str());
    // Checked first so that a display without the screen-saver extension is not mistaken for a
    // failed fallback.
    ASSERT_TRUE(inhibitor.hasXServer());
    auto hold = inhibitor.inhibit("Pelko: Stay awake");
    EXPECT_NE(hold, IdleInhibitor::none);
    inhibitor.release(hold);
    EXPECT_TRUE(inhibitor.declareUserActivity());  // the X server's reset
}

}  // namespace
}  // namespace pelko::platform
