/*
 * Checks how a desktop id is read out of a control-group path, and that the lister of running
 * applications can describe the test process itself. The first test runs a table of paths through
 * one function; the second asks about a live process, so it depends on how the test binary is
 * named.
 */
#include "platform/running_apps.h"

#include <gtest/gtest.h>
#include <unistd.h>

using namespace pelko::platform;

TEST(RunningAppsTest, DesktopIdsFromAppScopes) {
    struct Case {
        const char* cgroup;
        std::optional<std::string> id;
    };
    // An app- unit gives up its launcher word (gnome, flatpak) and its trailing number or
    // instance, so app-gnome-org.gnome.Lollypop-4211.scope leaves org.gnome.Lollypop. A session
    // scope and the root path yield no id.
    const Case cases[] = {
        {"/user.slice/user-1000.slice/user@1000.service/app.slice/app-gnome-org.gnome.Lollypop-4211.scope",
         "org.gnome.Lollypop"},
        {"/user.slice/user-1000.slice/user@1000.service/app.slice/app-flatpak-org.mozilla.firefox-123.scope",
         "org.mozilla.firefox"},
        {"/user.slice/user-1000.slice/user@1000.service/app.slice/app-firefox@ab12cd.service", "firefox"},
        {"/user.slice/user-1000.slice/user@1000.service/app.slice/app-gnome-my\\x2dplayer-77.scope", "my-player"},
        {"/user.slice/user-1000.slice/session-2.scope", std::nullopt},
        // Any program names its own scope: a broken escape stays as written, and a slash or a
        // control character is in no desktop id.
        {"/user.slice/user-1000.slice/user@1000.service/app.slice/app-my\\xZZplayer-77.scope", "my\\xZZplayer"},
        {"/user.slice/user-1000.slice/user@1000.service/app.slice/app-..\\x2f..\\x2fevil-77.scope", std::nullopt},
        {"/user.slice/user-1000.slice/user@1000.service/app.slice/app-a\\x00b-77.scope", std::nullopt},
        {"/", std::nullopt},
    };
    for (auto& c : cases) EXPECT_EQ(desktopIdFromCgroup(c.cgroup), c.id) << c.cgroup;
}

TEST(RunningAppsTest, ThisProcessIsARunningApplication) {
    ProcRunningApps apps;
    auto me = apps.app(getpid());
    ASSERT_TRUE(me);
    // Renaming the test binary breaks this expectation.
    EXPECT_EQ(me->bundlePath.filename(), "platform_tests");
    EXPECT_FALSE(me->bundleID.empty());
}
