/*
 * Checks which folders come out of the XDG variables, HOME and user-dirs.dirs. The first two tests
 * set the environment and then ask the paths functions, which read it anew on each call. The last
 * passes its text and home folder straight to userDirIn, so it sets up neither variables nor a
 * file.
 */
#include "platform/paths.h"

#include <gtest/gtest.h>

#include "platform/files.h"
#include "platform/testing/test_env.h"

using namespace pelko::platform;
using pelko::testing::ScopedEnv;

TEST(PathsTest, MapsThePlatformFoldersToTheXdgOnes) {
    ScopedEnv config("XDG_CONFIG_HOME", "/x/config");
    ScopedEnv state("XDG_STATE_HOME", "/x/state");
    // A relative value counts as unset, so applicationSupport() falls back to HOME: /h, then
    // .local/share, then pelko.
    ScopedEnv data("XDG_DATA_HOME", "relative/ignored");
    ScopedEnv home("HOME", "/h");
    EXPECT_EQ(paths::preferences(), "/x/config/pelko");
    EXPECT_EQ(paths::logs(), "/x/state/pelko/logs");
    EXPECT_EQ(paths::applicationSupport(), "/h/.local/share/pelko");
}

TEST(PathsTest, UserFoldersComeFromUserDirsDirs) {
    pelko::testing::TempDir dir;
    ScopedEnv config("XDG_CONFIG_HOME", dir.path().c_str());
    ScopedEnv home("HOME", "/h");
    writeFileAtomically(dir / "user-dirs.dirs",
                        "# comment\nXDG_DOWNLOAD_DIR=\"$HOME/Fetched\"\nXDG_PICTURES_DIR=\"/pics\"\n");
    EXPECT_EQ(paths::downloads(), "/h/Fetched");
    EXPECT_EQ(paths::pictures(), "/pics");
    // No line names XDG_DESKTOP_DIR, so the folder is the fallback under HOME.
    EXPECT_EQ(paths::desktop(), "/h/Desktop");
}

TEST(PathsTest, UserDirsLinesAreReadAsTheShellWould) {
    struct Case {
        const char* text;
        std::optional<std::filesystem::path> folder;
    };
    // An escaped quote stays in the folder's name, and a carriage return before the newline is
    // dropped. The last key has one S too many: names must match whole.
    const Case cases[] = {
        {"XDG_DOWNLOAD_DIR=\"$HOME/My \\\"Files\\\"\"\n", "/h/My \"Files\""},
        {"XDG_DOWNLOAD_DIR=\"$HOME\"\r\n", "/h"},
        {"XDG_DOWNLOAD_DIR=/bare/value\n", "/bare/value"},
        {"XDG_DOWNLOAD_DIR=\"/first\"\nXDG_DOWNLOAD_DIR=\"/second\"\n", "/second"},  // the last one wins
        {"XDG_DOWNLOAD_DIR=\"$HOMEtown\"\n", std::nullopt},                         // not the home variable
        {"XDG_DOWNLOAD_DIR=\"relative\"\n", std::nullopt},
        {"XDG_DOWNLOAD_DIR=\"/open \\\"\n", std::nullopt},  // a quote left open
        {"XDG_DOWNLOADS_DIR=\"/other\"\n", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(paths::userDirIn(c.text, "DOWNLOAD", "/h"), c.folder) << c.text;
}
