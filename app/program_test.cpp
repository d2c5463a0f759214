// The program itself on a private X server and a private session bus with a fake tray: its
// status icon registers, the tray's menu is the status menu, and Quit there ends the run.
#include <gtest/gtest.h>

#include "platform/process.h"
#include "platform/testing/fake_status_watcher.h"
#include "platform/testing/private_bus.h"
#include "platform/x11/virtual_display.h"

namespace pelko {
namespace {

using Host = testing::FakeStatusHost;

TEST(ProgramTest, ShowsItsStatusIconWithTheStatusMenuAndQuitThereEndsIt) {
    if (!platform::VirtualDisplay::available()) GTEST_SKIP() << "Xvfb is not installed; the X tests are skipped";
    platform::SystemRunLoop loop;
    std::string error;
    auto display = platform::VirtualDisplay::start({1512, 982, false}, &error);
    ASSERT_TRUE(display) << error;
    testing::PrivateBus bus(loop);
    ASSERT_FALSE(bus.address().empty()) << "dbus-daemon did not start";
    testing::FakeStatusWatcher watcher(bus.address());
    Host host(bus.address());

    platform::Process::Options options;
    options.pipeInput = false;
    options.pipeOutput = false;
    options.extraEnvironment = {{"DISPLAY", display->name()},
                                {"DBUS_SESSION_BUS_ADDRESS", bus.address()},
                                {"DBUS_SYSTEM_BUS_ADDRESS", bus.address()}};
    auto pelko = platform::Process::start(loop, PELKO_PROGRAM, {}, options, &error);
    ASSERT_TRUE(pelko) << error;
    std::optional<int> exit;
    pelko->onExit = [&](int status) { exit = status; };

    ASSERT_TRUE(loop.runWhileWaiting([&] { return !watcher.items().empty() || exit; }, 10));
    ASSERT_FALSE(exit) << "the program ended before its icon registered";
    const std::string service = watcher.items().front();
    EXPECT_EQ(service, "org.kde.StatusNotifierItem-" + std::to_string(pelko->pid()) + "-1");

    host.aboutToShow(service);
    auto rows = Host::rows(host.layout(service).second);
    std::vector<std::string> labels;
    for (const auto& r : rows) labels.push_back(r.label);
    EXPECT_EQ(labels, (std::vector<std::string>{"Settings…", "Add-ons…", "-", "Welcome Guide…", "About Pelko", "-",
                                                "Quit Pelko"}));
    host.event(service, 0, "opened");
    host.event(service, rows.back().id, "clicked");
    ASSERT_TRUE(loop.runWhileWaiting([&] { return exit.has_value(); }, 10));
    EXPECT_EQ(*exit, 0);
}

}  // namespace
}  // namespace pelko
