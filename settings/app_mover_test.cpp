// The app mover on temporary folders: where the move is offered, the copy and the relaunch by
// argument list, a refused move, and which former copies go to the Trash.
#include "settings/app_mover.h"

#include <gtest/gtest.h>

#include "platform/files.h"
#include "platform/testing/test_env.h"

namespace pelko {
namespace {

namespace fs = std::filesystem;

// Gives each test a fresh temporary folder with a copy in Downloads, and an Environment whose
// callbacks record what they are asked instead of touching real processes. The move is accepted by
// default, since answer starts at 0, the index of the moving button.
class AppMoverTest : public ::testing::Test {
protected:
    AppMoverTest() {
        env.home = dir.path();
        env.applicationsFolders = {dir / "opt", dir / "Applications"};
        env.installFolder = dir / "Downloads" / "Pelko";
        // Matches the folder by its exact text, so a test has to register the same path it puts in
        // installFolder.
        env.isReadOnly = [this](const fs::path& f) { return readOnly.count(f.string()) > 0; };
        env.ask = [this](const AppMover::Question& q) {
            asked.push_back(q.message);
            return answer;
        };
        env.run = [this](const std::string& path, const std::vector<std::string>& args) {
            runs.push_back(path);
            for (auto& a : args) runs.push_back(a);
        };
        env.runningExecutables = [this] { return running; };
        env.askToQuit = [this](const fs::path& f) { quitAsked.push_back(f.string()); };
        // Really deletes the item, because moveIfNeeded then renames the new copy to this path and
        // needs it free.
        env.trash = [this](const fs::path& f) {
            trashed.push_back(f.string());
            std::error_code ec;
            fs::remove_all(f, ec);
            return !ec;
        };
        makeInstall(env.installFolder, "local.pelko.app");
    }
    // The file called pelko matches the default executableName; without it moveIfNeeded would
    // treat the finished copy as failed.
    static void makeInstall(const fs::path& folder, const std::string& identifier) {
        fs::create_directories(folder / "resources");
        platform::writeFileAtomically(folder / "pelko", "#!/bin/sh\n");
        platform::writeFileAtomically(folder / "resources" / "Info.json",
                                      "{\"CFBundleIdentifier\": \"" + identifier + "\"}");
    }

    testing::TempDir dir;
    AppMover::Environment env;
    std::set<std::string> readOnly;
    size_t answer = 0;
    std::vector<std::string> asked, runs, quitAsked, trashed;
    std::vector<fs::path> running;
};

TEST_F(AppMoverTest, TheMoveIsOfferedFromDownloadsAndReadOnlyMountsOnly) {
    struct Case {
        fs::path folder;
        bool readOnly, offered;
    };
    const std::vector<Case> cases = {
        {dir / "Downloads" / "Pelko", false, true},
        {dir / "Desktop" / "Downloads" / "Pelko-1.0" / "Pelko", false, true},
        {dir / "MyDownloads" / "Pelko", false, false},  // components, not text
        {"/media/usb/Pelko", true, true},
        {dir / "Desktop" / "Pelko", false, false},
        {dir / "Applications" / "Pelko", true, false},
        {dir / "Applications" / "Tools" / "Downloads" / "Pelko", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.folder);
        env.installFolder = c.folder;
        readOnly = c.readOnly ? std::set<std::string>{c.folder.string()} : std::set<std::string>{};
        EXPECT_EQ(AppMover::offersMove(env), c.offered);
    }
    // Were the question put here it would be recorded in asked, so the empty list shows that
    // moveIfNeeded stopped before it.
    answer = 1;  // "Not Now"
    env.installFolder = dir / "Desktop" / "Pelko";
    EXPECT_FALSE(AppMover::moveIfNeeded(env));
    EXPECT_TRUE(asked.empty());
}

TEST_F(AppMoverTest, MovingReplacesAnOlderCopyAndStartsTheNewOneByArgumentList) {
    fs::path destination = dir / "Applications" / "Pelko";
    makeInstall(destination, "local.pelko.app");
    // A marker that exists in the older copy alone: if the new files were merged over that folder
    // instead of replacing it, the marker would survive.
    platform::writeFileAtomically(destination / "old-only", "x");
    EXPECT_TRUE(AppMover::moveIfNeeded(env));
    EXPECT_EQ(asked, std::vector<std::string>{"Move Pelko to your Applications folder?"});
    EXPECT_EQ(quitAsked, std::vector<std::string>{destination.string()});
    EXPECT_EQ(trashed, std::vector<std::string>{destination.string()});
    EXPECT_TRUE(fs::exists(destination / "pelko"));
    EXPECT_FALSE(fs::exists(destination / "old-only"));
    EXPECT_EQ(runs,
              (std::vector<std::string>{"/bin/sh", "-c", "sleep 0.7; exec \"$0\"", (destination / "pelko").string()}));
}

TEST_F(AppMoverTest, DecliningOrAFailedMoveKeepsRunningFromHere) {
    answer = 1;
    EXPECT_FALSE(AppMover::moveIfNeeded(env));
    EXPECT_FALSE(fs::exists(dir / "Applications" / "Pelko"));
    answer = 0;
    // A plain file at this path makes create_directories fail, the first step of the move, so
    // nothing is copied or started.
    platform::writeFileAtomically(dir / "Applications", "a file where the folder should be");
    EXPECT_FALSE(AppMover::moveIfNeeded(env));
    // The second attempt asks twice, the offer and then the failure notice, so the notice is the
    // last entry.
    EXPECT_EQ(asked.back(), "Couldn't move Pelko");
    EXPECT_TRUE(runs.empty());
}

TEST_F(AppMoverTest, OnlyTheFormerProductsOwnIdleCopiesGoToTheTrash) {
    makeInstall(dir / "opt" / "Plix", AppMover::legacyIdentifier);
    // The same folder name with another identifier: the name alone must not get it trashed.
    makeInstall(dir / "Applications" / "Plix", "some.other.app");
    AppMover::removeLegacyCopy(env);
    EXPECT_EQ(trashed, std::vector<std::string>{(dir / "opt" / "Plix").string()});
    // Running, or the running program itself: left alone.
    trashed.clear();
    // The first pass deleted this folder through the trash callback, so it is made again.
    makeInstall(dir / "opt" / "Plix", AppMover::legacyIdentifier);
    running = {dir / "opt" / "Plix" / "pelko"};
    AppMover::removeLegacyCopy(env);
    EXPECT_TRUE(trashed.empty());
    running.clear();
    // With nothing listed as running, the comparison with installFolder is what holds the folder
    // back.
    env.installFolder = dir / "opt" / "Plix";
    AppMover::removeLegacyCopy(env);
    EXPECT_TRUE(trashed.empty());
}

}  // namespace
}  // namespace pelko
