// Desktop entries as the desktop writes them: the key-file format, an entry's command with its
// field codes, finding an entry by desktop id or program name, and starting applications the
// way the workspace does (by argument list, in a process with no signal blocked).
#include "platform/desktop_entry.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <fstream>

#include "platform/files.h"
#include "platform/paths.h"
#include "platform/process.h"
#include "platform/run_loop.h"
#include "platform/testing/test_env.h"
#include "platform/workspace.h"

namespace pelko::platform {
namespace {

namespace fs = std::filesystem;

// The stream is a temporary, so the file is closed and complete when this returns.
void write(const fs::path& file, const std::string& text) {
    fs::create_directories(file.parent_path());
    std::ofstream(file) << text;
}

// Lines in more land in the same group and must bring their own line ends. Nothing is escaped, so
// exec has to be written as it would stand in a file.
std::string entry(const std::string& name, const std::string& exec, const std::string& more = {}) {
    return "[Desktop Entry]\nType=Application\nName=" + name + "\nExec=" + exec + "\n" + more;
}

TEST(KeyFileTest, ReadsGroupsKeysEscapesAndListsAndSkipsWhatItCannotRead) {
    auto file = KeyFile::parse(
        "# a comment\n"
        "stray=before any group\n"
        "[Desktop Entry]\r\n"
        "Name = Lollypop \n"
        "Name[de]=Lolli\n"
        "Name=second\n"
        "Comment=tab\\there\\sand\\\\back\\q\n"
        "MimeType=audio/mpeg;audio/ogg\\;x;;\n"
        "Terminal=true\n"
        "Size=48\n"
        "Bad=4x\n"
        "no equals sign\n"
        "[Broken\n"
        "Lost=yes\n"
        "[Other]\n"
        "=empty key\n");
    // The carriage return after the first header does no harm, and the header without its closing
    // bracket makes no group.
    EXPECT_EQ(file.groups(), (std::vector<std::string>{"Desktop Entry", "Other"}));
    EXPECT_EQ(file.string("Desktop Entry", "Name"), "Lollypop");  // the first holds
    EXPECT_EQ(file.string("Desktop Entry", "Comment"), "tab\there and\\back\\q");
    // Each semicolon ends an item and an escaped one belongs to it, so the closing ";;" leaves one
    // empty item, not two.
    EXPECT_EQ(file.list("Desktop Entry", "MimeType"), (std::vector<std::string>{"audio/mpeg", "audio/ogg;x", ""}));
    EXPECT_EQ(file.boolean("Desktop Entry", "Terminal"), true);
    EXPECT_EQ(file.integer("Desktop Entry", "Size"), 48);
    EXPECT_FALSE(file.integer("Desktop Entry", "Bad"));
    // Keys after a broken header must not fall to the group before it.
    EXPECT_FALSE(file.string("Desktop Entry", "Lost"));
    EXPECT_FALSE(file.string("Desktop Entry", "stray"));
    EXPECT_TRUE(file.list("Other", "Missing").empty());
}

TEST(DesktopEntryTest, TheCommandLosesItsFileCodesAndKeepsItsQuoting) {
    struct Case {
        std::string exec;
        std::optional<std::vector<std::string>> arguments;
    };
    // The icon, name and path expected here come from the loop below: player-icon for %i, Player
    // for %c and /apps/player.desktop for %k.
    const Case cases[] = {
        {"lollypop %U", std::vector<std::string>{"lollypop"}},
        {"\"/opt/My Player/player\" --new-window %f",
         std::vector<std::string>{"/opt/My Player/player", "--new-window"}},
        {"sh -c \"echo \\\"hi\\\" \\$HOME\"", std::vector<std::string>{"sh", "-c", "echo \"hi\" $HOME"}},
        {"/usr/bin/player %i --name=%c 100%%",
         std::vector<std::string>{"/usr/bin/player", "--icon", "player-icon", "--name=Player", "100%"}},
        {"player --from=%k", std::vector<std::string>{"player", "--from=/apps/player.desktop"}},
        {"player \"unclosed", std::nullopt},
        {"player --x=%z", std::nullopt},
        {"player 50%", std::nullopt},
        {"%U", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) {
        const std::string id = "player";
        auto file = KeyFile::parse(entry("Player", c.exec, "Icon=player-icon\n"));
        // The path need not exist: from() uses only the parsed text and keeps the path for %k.
        auto e = DesktopEntry::from(file, id, "/apps/player.desktop");
        ASSERT_TRUE(e);
        EXPECT_EQ(e->arguments(), c.arguments) << c.exec;
    }
    EXPECT_FALSE(DesktopEntry::from(KeyFile::parse("[Desktop Entry]\nType=Link\nName=Site\n"), "site", "/s"));
    EXPECT_FALSE(DesktopEntry::from(KeyFile::parse("[Desktop Entry]\nType=Application\n"), "nameless", "/n"));
}

TEST(DesktopEntryTest, FindsAnEntryByItsIdTheUsersFirstOrByTheProgramsName) {
    testing::TempDir dir;
    write(dir / "user/org.example.Player.desktop", entry("Mine", "my-player"));
    write(dir / "system/org.example.Player.desktop", entry("Theirs", "player"));
    write(dir / "system/kde/okular.desktop", entry("Okular", "okular %U"));
    write(dir / "system/firefox-esr.desktop",
          entry("Firefox", "/usr/lib/firefox-esr/firefox-esr %u", "StartupWMClass=Navigator\nIcon=firefox-esr\n"));
    write(dir / "system/gone.desktop", entry("Gone", "gone", "Hidden=true\n"));
    // The folder order decides which of the two org.example.Player files is found.
    DesktopEntries entries({dir / "user", dir / "system"});

    EXPECT_EQ(entries.find("org.example.Player")->name, "Mine");
    EXPECT_EQ(entries.find("kde-okular")->name, "Okular");
    EXPECT_EQ(entries.find("navigator")->id, "firefox-esr");    // its window class
    // Ids are matched with case first, so this misses the file map and is answered from the
    // lower-cased table.
    EXPECT_EQ(entries.find("FIREFOX-ESR")->id, "firefox-esr");  // its program, any case
    EXPECT_FALSE(entries.find("gone-program"));
    EXPECT_FALSE(entries.find("nothing"));
    EXPECT_FALSE(entries.find(""));

    // Installed while the program runs: found on the next look.
    write(dir / "user/org.example.New.desktop", entry("New", "new"));
    // Moves the folder's time well past the one recorded by the earlier lookups. Without it, a
    // file system with coarse times could show the same stamp, and the index would not be rebuilt.
    fs::last_write_time(dir / "user", fs::file_time_type::clock::now() + std::chrono::seconds(5));
    EXPECT_EQ(entries.find("org.example.New")->name, "New");
}

// Installs entries in the data home's applications folder and makes the fixture's own index the
// shared one. TearDown deletes that whole folder, so the data home must be one the tests may
// empty.
class WorkspaceTest : public ::testing::Test {
protected:
    void SetUp() override {
        applications = paths::dataHome() / "applications";
        DesktopEntries::setShared(&entries);
    }
    void TearDown() override {
        // Must come before the fixture is destroyed, or the shared pointer would outlive entries.
        DesktopEntries::setShared(nullptr);
        std::error_code ec;
        fs::remove_all(applications, ec);
        fs::remove(paths::configHome() / "mimeapps.list", ec);
    }
    // An application whose command leaves its blocked signals in a file.
    void install(const std::string& id, const fs::path& marker) {
        // The shell opens the marker, and grep reads its own status, so the mask seen is the one
        // inherited through sh. The %U is dropped before the start.
        write(applications / (id + ".desktop"),
              entry(id, "sh -c \"grep SigBlk /proc/self/status > " + marker.string() + "\" %U"));
    }
    std::optional<std::string> waitFor(const fs::path& marker) {
        // Waits for a line end, not just for the file: the shell creates the marker empty before
        // grep writes to it. If the wait runs out, the result is whatever is there, or none
        // without a file.
        loop.runWhileWaiting([&] { return readFile(marker).value_or("").find('\n') != std::string::npos; }, 5);
        return readFile(marker);
    }

    SystemRunLoop loop;
    testing::TempDir dir;
    fs::path applications;
    DesktopEntries entries{{paths::dataHome() / "applications"}};
    DesktopWorkspace workspace{&loop};
};

TEST_F(WorkspaceTest, AnApplicationStartsFromItsEntryWithNoSignalBlocked) {
    install("org.example.Monitor", dir / "ran");
    // The program blocks these for its own signal handling; what it starts must not inherit that.
    sigset_t blocked, before;
    sigemptyset(&blocked);
    sigaddset(&blocked, SIGTERM);
    sigaddset(&blocked, SIGINT);
    // The application is started while both signals are blocked in this thread, as a child
    // normally inherits the mask of the thread that starts it.
    pthread_sigmask(SIG_BLOCK, &blocked, &before);
    EXPECT_FALSE(workspace.openAnyApplication({"org.example.Missing"}));
    // The missing id is passed over and the next one is started.
    EXPECT_TRUE(workspace.openAnyApplication({"org.example.Missing", "org.example.Monitor"}));
    // Restored before the assertions below, since a failed ASSERT returns at once and would leave
    // the signals blocked for later tests.
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
    auto ran = waitFor(dir / "ran");
    ASSERT_TRUE(ran);
    // The mask is hexadecimal with signal n at bit n-1. Inherited SIGINT (2) and SIGTERM (15)
    // would read 0000000000004002.
    EXPECT_EQ(*ran, "SigBlk:\t0000000000000000\n");
}

TEST_F(WorkspaceTest, TheDefaultApplicationForATypeIsTheOneTheDesktopNames) {
    if (findProgram("xdg-mime").empty()) GTEST_SKIP() << "xdg-utils is not installed";
    // xdg-mime chooses its way of asking by the running desktop, so these two variables would make
    // the answer depend on the session the test runs in.
    testing::ScopedEnv generic("XDG_CURRENT_DESKTOP", nullptr);
    testing::ScopedEnv session("DESKTOP_SESSION", nullptr);
    install("org.example.Player", dir / "played");
    install("org.example.Other", dir / "other");
    // Both applications are installed and listed for the type, so the test shows that the first in
    // the list is taken.
    write(paths::configHome() / "mimeapps.list",
          "[Default Applications]\naudio/mpeg=org.example.Player.desktop;org.example.Other.desktop;\n");
    workspace.openDefaultApplication("audio/mpeg");
    EXPECT_TRUE(waitFor(dir / "played"));
    // Looked at only after the first marker has arrived, when the choice between the two has been
    // made.
    EXPECT_FALSE(fs::exists(dir / "other"));
}

}  // namespace
}  // namespace pelko::platform
