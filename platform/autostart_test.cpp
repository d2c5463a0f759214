/*
 * Checks the autostart entry in a temporary configuration folder, so the user's own entry is not
 * touched. The first two tests go through the file system, the last one only through the escaping
 * function.
 */
#include "platform/autostart.h"

#include <gtest/gtest.h>

#include "platform/files.h"
#include "platform/testing/test_env.h"

namespace pelko::platform {
namespace {

TEST(AutostartTest, WritesAnEntryUnderTheConfigFolder) {
    pelko::testing::TempDir dir;
    pelko::testing::ScopedEnv config("XDG_CONFIG_HOME", dir.path().c_str());
    auto result = registerLoginItem("/opt/My Apps/pelko");
    ASSERT_TRUE(result.ok) << result.error;
    EXPECT_EQ(autostartEntryPath(), dir / "autostart/pelko.desktop");
    EXPECT_EQ(readFile(dir / "autostart/pelko.desktop"),
              "[Desktop Entry]\nType=Application\nName=Pelko\nExec=\"/opt/My Apps/pelko\"\n"
              "Terminal=false\nX-GNOME-Autostart-enabled=true\n");
    // A second launch with the argument registers again.
    EXPECT_TRUE(registerLoginItem("/usr/bin/pelko").ok);
    EXPECT_NE(readFile(autostartEntryPath())->find("Exec=\"/usr/bin/pelko\"\n"), std::string::npos);
}

TEST(AutostartTest, FailsWhenTheFolderCannotBeMade) {
    pelko::testing::TempDir dir;
    // A plain file stands where the configuration folder should be, so no autostart folder can be
    // made beneath it.
    ASSERT_TRUE(writeFileAtomically(dir / "file", "x"));
    pelko::testing::ScopedEnv config("XDG_CONFIG_HOME", (dir / "file").c_str());
    auto result = registerLoginItem("/usr/bin/pelko");
    EXPECT_FALSE(result.ok);
    EXPECT_FALSE(result.error.empty());
}

TEST(AutostartTest, QuotesArgumentsAsTheDesktopEntryFormatAsks) {
    struct Case {
        const char* argument;
        const char* exec;
    };
    // Backslashes in the expected text come from both passes: the one in /a\b becomes two inside
    // the quotes and four in the value, while a line break gains just one, from the second pass.
    const Case cases[] = {
        {"/usr/bin/pelko", R"("/usr/bin/pelko")"},
        {"/a b/c", R"("/a b/c")"},
        {R"(/a"b)", R"("/a\\"b")"},
        {"/a$b`c", R"("/a\\$b\\`c")"},
        {R"(/a\b)", R"("/a\\\\b")"},
        {"/100%/x", R"("/100%%/x")"},
        {"/a\nb", R"("/a\nb")"},
    };
    for (const auto& c : cases) EXPECT_EQ(desktopExecArgument(c.argument), c.exec) << c.argument;
}

}  // namespace
}  // namespace pelko::platform
