/*
 * Checks the launcher's model without its page: what it stores and reads back, what it refuses to
 * read, and how it runs shortcuts. The first tests use in-memory defaults and, where an
 * application is opened, a recording workspace. The `ShortcutsTest` cases start real scripts from
 * a temporary folder, so they turn a manual loop with `settle()` until the launcher's published
 * state shows the result. The shared workspace, tool and main loop are process-wide, and each is
 * reset to null before the object behind it goes.
 */
#include "more_addons/launcher.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <fstream>

#include "platform/files.h"
#include "platform/run_loop.h"
#include "platform/shortcuts.h"
#include "platform/testing/test_env.h"
#include "platform/workspace.h"

namespace pelko {
namespace {

using Item = Launcher::Item;

// Makes the byte value under which the list is stored; the same text as a string value is not
// accepted, as the bad values below show.
platform::Bytes bytes(std::string_view s) {
    return platform::Bytes(s.begin(), s.end());
}

TEST(LauncherTest, KeptInOrderAndReadBack) {
    auto defaults = platform::Defaults::inMemory();
    {
        // The inner scope ends this launcher before the list is read, so the order checked below
        // can come only from the defaults.
        Launcher first(*defaults);
        first.add(Item::app("/usr/share/applications/org.gnome.TextEditor.desktop"));
        first.add(Item::shortcut("Morning"));
        // Adding an item already present leaves the list as it is.
        first.add(Item::shortcut("Morning"));
        first.moveFirst(Item::shortcut("Morning"));
    }
    EXPECT_EQ(Launcher(*defaults).items.get(),
              (std::vector<Item>{Item::shortcut("Morning"),
                                 Item::app("/usr/share/applications/org.gnome.TextEditor.desktop")}));
    // Pins the exact stored bytes, since a changed format would make lists kept by earlier runs
    // unreadable.
    auto stored = defaults->object(Launcher::itemsKey);
    ASSERT_TRUE(stored && stored->get<platform::Bytes>());
    EXPECT_EQ(
        *stored->get<platform::Bytes>(),
        bytes(
            R"([{"shortcut":{"_0":"Morning"}},{"app":{"_0":"/usr/share/applications/org.gnome.TextEditor.desktop"}}])"));

    Launcher l(*defaults);
    // An item not yet in the list is inserted at the front, while removing an absent one changes
    // nothing: 2 + 1 = 3 stored.
    l.moveFirst(Item::app("/new.desktop"));
    EXPECT_EQ(l.items->front(), Item::app("/new.desktop"));
    l.remove(Item::shortcut("Nowhere"));
    EXPECT_EQ(Launcher(*defaults).items->size(), 3u);
}

// One unreadable entry empties the whole list: both kinds at once, neither kind, a number for the
// text, or no array around it. Reading must not write the empty list back, or the stored value
// would be lost.
TEST(LauncherTest, AStoredListThatDoesNotReadIsEmptyAndLeftAsItIs) {
    const std::vector<platform::PropertyValue> bad{
        bytes(R"([{"app":{"_0":"/a"},"shortcut":{"_0":"b"}}])"),
        bytes(R"([{}])"),
        bytes(R"([{"app":{"_0":5}}])"),
        bytes(R"({"app":{"_0":"/a"}})"),
        bytes("not json"),
        platform::PropertyValue(std::string(R"([{"app":{"_0":"/a"}}])")),  // a value of the wrong type
        platform::PropertyValue(int64_t{3}),
    };
    for (const auto& value : bad) {
        auto defaults = platform::Defaults::inMemory();
        defaults->set(Launcher::itemsKey, value);
        Launcher l(*defaults);
        EXPECT_TRUE(l.items->empty());
        EXPECT_EQ(defaults->object(Launcher::itemsKey), value);
    }
    // Unknown members are skipped both inside the kind's object and beside it, as long as exactly
    // one known kind is present.
    EXPECT_EQ(Launcher::decode(R"([{"app":{"_0":"/a","x":1},"other":2}])"), std::vector<Item>{Item::app("/a")})
        << "other members are ignored";
}

TEST(LauncherTest, ADemoLauncherStoresAndRunsNothingButOpensApps) {
    auto defaults = platform::Defaults::inMemory();
    platform::RecordingWorkspace workspace;
    platform::Workspace::setShared(&workspace);
    Launcher l(*defaults);
    // Set before the items are assigned, because otherwise that assignment could reach the
    // defaults.
    l.isDemo = true;
    l.items = {Item::shortcut("Morning")};
    EXPECT_FALSE(defaults->hasStoredValue(Launcher::itemsKey));
    l.open(Item::shortcut("Morning"));
    l.loadShortcuts();
    EXPECT_TRUE(l.running->empty());
    l.open(Item::app("/usr/share/applications/x.desktop"));
    EXPECT_EQ(workspace.launchedEntries, std::vector<std::filesystem::path>{"/usr/share/applications/x.desktop"});
    // The workspace is a local object, so the shared pointer must be cleared before the test
    // returns.
    platform::Workspace::setShared(nullptr);
}

// Blank lines are dropped and names are sorted by character code, so capitals come first: `A`,
// `B`, `a`. A title here is the file name without its extension.
TEST(LauncherTest, ListingLinesAndTitles) {
    EXPECT_EQ(Launcher::parseListing("B\n\na\nA\n"), (std::vector<std::string>{"A", "B", "a"}));
    EXPECT_EQ(Launcher::title(Item::app("/System/Applications/Notes.app")), "Notes");
    EXPECT_EQ(Launcher::title(Item::app("/nowhere/Maps.desktop")), "Maps");
    EXPECT_EQ(Launcher::failureText("Morning"), "\u201CMorning\u201D didn't finish.");
}

// Shortcuts are real scripts in a folder, run on a manual loop whose files are watched.
struct ShortcutsTest : ::testing::Test {
    ShortcutsTest() {
        platform::RunLoop::setMain(&loop);
        platform::ShortcutsTool::setShared(&tool);
    }
    // A destructor's body runs before the members are destroyed, so the globals are cleared while
    // the tool and the loop still exist.
    ~ShortcutsTest() override {
        platform::ShortcutsTool::setShared(nullptr);
        platform::RunLoop::setMain(nullptr);
    }
    // The stream is a temporary, so the script is written and closed before its mode is set and
    // before anything can run it.
    void script(const std::string& name, const std::string& body, bool executable = true) {
        std::ofstream(folder / name) << "#!/bin/sh\n" << body << "\n";
        ::chmod((folder / name).c_str(), executable ? 0755 : 0644);
    }
    // Turns the loop as the scripts' pipes become ready, for at most 20 s of real time.
    bool settle(const std::function<bool()>& done) {
        // Real time is needed because the scripts are real processes, whose progress does not
        // depend on the manual loop's clock.
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!done() && std::chrono::steady_clock::now() < end) loop.waitForFiles(0.05);
        // Tells a condition that was met from a wait that ran out.
        return done();
    }
    // The tool refers to the loop and the folder, so it is declared after both and destroyed
    // before them.
    platform::ManualRunLoop loop;
    pelko::testing::TempDir folder;
    platform::FolderShortcuts tool{loop, folder.path()};
    std::unique_ptr<platform::Defaults> defaults = platform::Defaults::inMemory();
};

TEST_F(ShortcutsTest, RunsFailsAndListsExecutablesOnly) {
    script("Morning", "echo good morning");
    script("Broken", "exit 1");
    script("notes.txt", "", false);
    script(".hidden", "");
    Launcher l(*defaults);
    l.loadShortcuts();
    // The listing arrives through the loop, not from the call itself.
    ASSERT_TRUE(settle([&] { return !l.shortcuts->empty(); }));
    EXPECT_EQ(l.shortcuts.get(), (std::vector<std::string>{"Broken", "Morning"}));

    // The name joins the running set at once; the exit status 1 becomes a failure only when the
    // loop has turned.
    l.open(Item::shortcut("Broken"));
    EXPECT_TRUE(l.running->contains("Broken"));
    ASSERT_TRUE(settle([&] { return l.running->empty(); }));
    EXPECT_EQ(l.failed.get(), "\u201CBroken\u201D didn't finish.");
    l.open(Item::shortcut("Morning"));
    EXPECT_FALSE(l.failed.get()) << "opening any item clears the failure";
    ASSERT_TRUE(settle([&] { return l.running->empty(); }));
    EXPECT_FALSE(l.failed.get());
}

// Even `./ok`, which would lead back to the script in the folder, is refused. A refusal ends like
// a failed run: nothing stays in the running set and the failure text is set.
TEST_F(ShortcutsTest, NamesThatLeaveTheFolderAreRefused) {
    script("ok", "touch ran");
    for (const char* name : {"../ok", "./ok", ".ok", "sub/ok", ""}) {
        Launcher l(*defaults);
        l.open(Item::shortcut(name));
        ASSERT_TRUE(settle([&] { return l.running->empty(); })) << name;
        EXPECT_EQ(l.failed.get(), Launcher::failureText(name));
    }
    EXPECT_FALSE(std::filesystem::exists(folder / "ran"));
}

TEST_F(ShortcutsTest, ALongRunningOrLoudShortcutLeavesTheLoopFree) {
    // `exec` replaces the shell with `sleep`, so the process that was started is the long-running
    // one and no child is left behind it.
    script("Forever", "exec sleep 600");
    // 104857600 bytes are 100 MiB, far more than a pipe holds, so the script can end only if its
    // output is read away or discarded.
    script("Loud", "head -c 104857600 /dev/zero");
    Launcher l(*defaults);
    l.open(Item::shortcut("Forever"));
    l.open(Item::shortcut("Forever"));  // not a second run while the first goes on
    EXPECT_EQ(tool.runningCount(), 1u);
    l.open(Item::shortcut("Loud"));
    ASSERT_TRUE(settle([&] { return !l.running->contains("Loud"); }));
    EXPECT_FALSE(l.failed.get());
    EXPECT_TRUE(l.running->contains("Forever"));
    // A loop blocked on either script would never reach this posted function.
    bool posted = false;
    loop.post([&] { posted = true; });
    loop.runUntilIdle();
    EXPECT_TRUE(posted) << "the loop still turns";
}

}  // namespace
}  // namespace pelko
