// Screenshots on a real folder: the name and mark rules, settling before a new one is offered,
// the count of old ones (their modification time set back), and tidying that neither
// overwrites nor moves what is already in the tidy folder.
#include "moments/screenshots.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "platform/files.h"
#include "platform/memory/sound.h"
#include "platform/pasteboard.h"
#include "platform/picture.h"
#include "platform/run_loop.h"
#include "platform/testing/test_env.h"
#include "platform/text_recognizer.h"

using namespace pelko;
namespace fs = std::filesystem;

namespace {

// A fixed moment instead of the wall clock keeps ages exact. Dates are seconds on the scale of
// time_t, because make() casts them straight into a file time.
constexpr Date kNow = 1'797'336'000;
constexpr double kDay = 86'400;

// Creates the file and its folders, then sets its modification time, which decides a screenshot's
// age. The default bytes only make the file non-empty.
void make(const fs::path& file, Date made, const std::string& bytes = "\x89PNG picture") {
    fs::create_directories(file.parent_path());
    // The stream is a temporary, closed and flushed at the end of this statement. It has to be,
    // since a later write would set the modification time to the present again.
    std::ofstream(file, std::ios::binary) << bytes;
    timespec times[2];
    times[0].tv_sec = times[1].tv_sec = time_t(made);
    times[0].tv_nsec = times[1].tv_nsec = 0;
    utimensat(AT_FDCWD, file.c_str(), times, 0);
}

// Sorted by byte, because a directory iterator gives names in no set order. Hidden files are
// included.
std::vector<std::string> listing(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// The table splits the rule in two. A picture extension is always needed, and then the name or the
// mark decides: Holiday.tiff passes by its mark alone, the marked .txt fails on its extension, and
// a bare "Screenshot" fails for having none.
TEST(ScreenshotsTest, TellsScreenshotsByNameOrMark) {
    pelko::testing::TempDir dir;
    struct Case {
        std::string name;
        bool marked, screenshot;
    };
    for (const Case& c : std::vector<Case>{
             {"Screenshot 2026-12-17 at 09.00.00.png", false, true},
             {"Screenshot from 2026-12-17 09-00-00.png", false, true},
             {"Screenshot_20261217_090000.jpeg", false, true},
             {"Screen Shot 2026-12-17 at 09.00.00.PNG", false, true},  // the extension in any case
             {"screenshot 2026.png", false, false},                    // the name's case counts
             {"Holiday.png", false, false},
             {"Holiday.tiff", true, true},
             {"Screenshot notes.txt", true, false},
             {"Screenshot", false, false},
         }) {
        make(dir / c.name, kNow);
        if (c.marked) platform::setExtendedAttribute(dir / c.name, Screenshots::markAttribute, "1");
        EXPECT_EQ(Screenshots::isScreenshot(dir / c.name), c.screenshot) << c.name;
    }
}

// Two of the six files in shots qualify: both are 16 days old, past the seven-day limit. The
// others are too new, lack a screenshot's name or start with a dot. One target name is already
// taken in the archive, so that move has to find another.
TEST(ScreenshotsTest, CountsAndTidiesOldOnesWithoutOverwriting) {
    pelko::testing::TempDir dir;
    const fs::path shots = dir / "shots", archive = dir / "Archive";
    make(shots / "Screenshot 2026-12-01 at 10.00.00.png", kNow - 16 * kDay, "first");
    make(shots / "Screenshot 2026-12-01 at 10.00.01.png", kNow - 16 * kDay, "second");
    make(shots / "Screenshot 2026-12-17 at 09.00.00.png", kNow);
    make(shots / "Holiday.png", kNow - 30 * kDay);
    make(shots / "notes.txt", kNow - 30 * kDay);
    make(shots / ".Screenshot hidden.png", kNow - 30 * kDay);
    make(archive / "Screenshot 2026-12-01 at 10.00.00.png", kNow, "earlier");

    platform::ManualRunLoop loop{kNow};
    Screenshots model(loop, shots);
    model.countOld(kNow);
    EXPECT_EQ(model.oldCount.get(), 2);
    EXPECT_EQ(model.tidy(archive, kNow), 2);
    // No countOld() call comes between, so tidy() must itself bring the count up to date.
    EXPECT_EQ(model.oldCount.get(), 0);
    EXPECT_EQ(listing(shots), (std::vector<std::string>{".Screenshot hidden.png", "Holiday.png",
                                                        "Screenshot 2026-12-17 at 09.00.00.png", "notes.txt"}));
    // The numbered copy sorts first because a space is a smaller byte than a dot.
    EXPECT_EQ(listing(archive), (std::vector<std::string>{"Screenshot 2026-12-01 at 10.00.00 2.png",
                                                          "Screenshot 2026-12-01 at 10.00.00.png",
                                                          "Screenshot 2026-12-01 at 10.00.01.png"}));
    EXPECT_EQ(platform::readFile(archive / "Screenshot 2026-12-01 at 10.00.00.png"), "earlier");
    EXPECT_EQ(platform::readFile(archive / "Screenshot 2026-12-01 at 10.00.00 2.png"), "first");

    // Nothing old: nothing moved, no folder made.
    EXPECT_EQ(model.tidy(dir / "never made", kNow), 0);
    EXPECT_FALSE(fs::exists(dir / "never made"));
}

TEST(ScreenshotsTest, NothingMovesWhenTheScreenshotsAlreadyLieInTheTidyFolder) {
    // On GNOME and KDE the screenshot folder is Pictures/Screenshots itself: none is counted as
    // out of place, so the settings row offers nothing to tidy.
    pelko::testing::TempDir dir;
    // HOME is what places the tidy folder here: the config folder set next is never created, so it
    // holds no user-dirs.dirs naming another Pictures folder.
    pelko::testing::ScopedEnv home("HOME", dir.path().c_str());
    pelko::testing::ScopedEnv config("XDG_CONFIG_HOME", (dir / "config").c_str());
    const fs::path shots = dir / "Pictures" / "Screenshots";
    make(shots / "Screenshot from 2026-11-01 10-00-00.png", kNow - 40 * kDay);
    platform::ManualRunLoop loop{kNow};
    Screenshots model(loop, shots);
    model.countOld(kNow);
    EXPECT_EQ(model.oldCount.get(), 0);
    // The extra "." spells the same folder differently, and paths compare element by element, so a
    // plain comparison would take it for another folder.
    EXPECT_EQ(model.tidy(dir / "Pictures" / "." / "Screenshots", kNow), 0);
    EXPECT_EQ(listing(shots), std::vector<std::string>{"Screenshot from 2026-11-01 10-00-00.png"});
}

TEST(ScreenshotsTest, TheFolderIsTheDesktopsScreenshotFolder) {
    pelko::testing::TempDir dir;
    // The temporary folder itself serves as the config folder, so the user-dirs.dirs written next
    // is the one read. "Bilder" shows that the name comes from there and not from a fixed
    // "Pictures".
    pelko::testing::ScopedEnv config("XDG_CONFIG_HOME", dir.path().c_str());
    std::ofstream(dir / "user-dirs.dirs") << "XDG_PICTURES_DIR=\"" << (dir / "Bilder").string() << "\"\n";
    platform::ManualRunLoop loop;
    Screenshots model(loop);
    EXPECT_EQ(model.folder(), dir / "Bilder");
    fs::create_directories(dir / "Bilder" / "Screenshots");
    EXPECT_EQ(model.folder(), dir / "Bilder") << "the tidy folder existing changes nothing";
    EXPECT_EQ(Screenshots::tidyFolder(), dir / "Bilder" / "Screenshots");
}

// The model on the user's own Pictures folder (from user-dirs.dirs), on virtual time.
struct ScreenshotsInPicturesTest : ::testing::Test {
    // Members are built in this order and destroyed in reverse: the model goes before the loop it
    // refers to, and the environment is restored before the folder is deleted.
    pelko::testing::TempDir dir;
    pelko::testing::ScopedEnv config{"XDG_CONFIG_HOME", dir.path().c_str()};
    const fs::path pictures = dir / "Pictures", shots = pictures / "Screenshots";
    platform::ManualRunLoop loop{kNow};
    Screenshots model{loop};
    std::vector<fs::path> offered;

    // The user-dirs.dirs is written after the model is built, which works because folder() is
    // resolved on every use.
    void SetUp() override {
        std::ofstream(dir / "user-dirs.dirs") << "XDG_PICTURES_DIR=\"" << pictures.string() << "\"\n";
        model.onNew = [this](const fs::path& f) { offered.push_back(f); };
    }
    // Four rounds, two virtual seconds in all. Each delivers waiting file news and then moves the
    // clock, so a timer started by that news can fire in the same round or a later one.
    void settle() {
        for (int i = 0; i < 4; ++i) {
            loop.runUntilIdle();
            loop.advance(0.5);
        }
    }
};

TEST_F(ScreenshotsInPicturesTest, NewOnesAreSeenInPicturesAndInItsScreenshotsFolderBeforeAndAfterATidy) {
    make(pictures / "Screenshot from 2026-11-01 10-00-00.png", kNow - 40 * kDay);
    model.setRunning(true);
    ASSERT_TRUE(model.isRunning());
    EXPECT_EQ(model.oldCount.get(), 1);

    // Tidying makes Pictures/Screenshots; a desktop that saves into Pictures is still heard,
    // and so is one that saves into the new folder.
    EXPECT_EQ(model.tidy(Screenshots::tidyFolder(), kNow), 1);
    settle();
    make(pictures / "Screenshot from 2026-12-17 09-00-00.png", kNow);
    settle();
    make(shots / "Screenshot from 2026-12-17 09-05-00.png", kNow);
    settle();
    EXPECT_EQ(offered, (std::vector<fs::path>{pictures / "Screenshot from 2026-12-17 09-00-00.png",
                                              shots / "Screenshot from 2026-12-17 09-05-00.png"}));
    EXPECT_EQ(model.oldCount.get(), 0);

    // A desktop that makes the folder with its first screenshot there, while the add-on runs.
    model.setRunning(false);
    // Removed while stopped, so that the restart finds no folder to watch and must pick it up when
    // it appears.
    fs::remove_all(shots);
    offered.clear();
    model.setRunning(true);
    fs::create_directories(shots);
    settle();
    make(shots / "Screenshot from 2026-12-17 10-00-00.png", kNow);
    settle();
    EXPECT_EQ(offered, std::vector<fs::path>{shots / "Screenshot from 2026-12-17 10-00-00.png"});
}

// The watch on the tidy folder is running when tidy() moves files into it, so the model's own
// moves have to be told apart from a desktop's saves.
TEST_F(ScreenshotsInPicturesTest, WhatATidyMovesIntoTheWatchedScreenshotsFolderIsNeverOfferedAsNew) {
    make(pictures / "Screenshot from 2026-11-01 10-00-00.png", kNow - 40 * kDay);
    make(pictures / "Screenshot from 2026-11-02 10-00-00.png", kNow - 30 * kDay);
    make(shots / "Screenshot from 2026-11-02 10-00-00.png", kNow - 30 * kDay);  // the moved one takes " 2"
    model.setRunning(true);
    EXPECT_EQ(model.tidy(Screenshots::tidyFolder(), kNow), 2);
    settle();
    EXPECT_EQ(offered, std::vector<fs::path>{});
    EXPECT_EQ(listing(shots), (std::vector<std::string>{"Screenshot from 2026-11-01 10-00-00.png",
                                                        "Screenshot from 2026-11-02 10-00-00 2.png",
                                                        "Screenshot from 2026-11-02 10-00-00.png"}));
    // The folder is still heard: the desktop's next screenshot there is new.
    make(shots / "Screenshot from 2026-12-17 09-05-00.png", kNow);
    settle();
    EXPECT_EQ(offered, std::vector<fs::path>{shots / "Screenshot from 2026-12-17 09-05-00.png"});
}

struct ScreenshotWatchTest : ::testing::Test {
    pelko::testing::TempDir dir;
    platform::ManualRunLoop loop{kNow};
    Screenshots model{loop, dir.path()};
    std::vector<std::string> offered;

    void SetUp() override {
        model.onNew = [this](const fs::path& f) { offered.push_back(f.filename().string()); };
    }
    // The kernel has queued the watch's news by the time a file call returns.
    void settle(double seconds) {
        // News first, then time: a settling timer has to be started before the clock can run it
        // out.
        loop.runUntilIdle();
        loop.advance(seconds);
    }
};

// Timeline for the new file: nothing at 0.3 s, offered by 0.8 s, and not again in the following 5
// s. The steps bracket the settling time without fixing its exact value.
TEST_F(ScreenshotWatchTest, OffersANewScreenshotOnceItSettles) {
    make(dir / "Screenshot 2026-12-10 at 08.00.00.png", kNow - 10 * kDay);
    model.setRunning(true);
    ASSERT_TRUE(model.isRunning());
    EXPECT_EQ(model.oldCount.get(), 1);  // counted on starting

    const std::string shot = "Screenshot 2026-12-17 at 09.00.00.png";
    make(dir / shot, kNow);
    make(dir / "notes.txt", kNow);
    make(dir / ".hidden.png", kNow);
    make(dir / "Screenshot 2026-12-17 at 09.00.01.png", kNow, "");  // empty: never settles
    settle(0.3);
    EXPECT_TRUE(offered.empty());
    settle(0.5);
    EXPECT_EQ(offered, std::vector<std::string>{shot});
    settle(5);
    EXPECT_EQ(offered, std::vector<std::string>{shot});

    // Gone and back: new again.
    fs::rename(dir / shot, dir / "elsewhere");
    // This pause lets the loop see the name gone. Without it both renames would be delivered
    // together and the absence might go unnoticed.
    settle(0.3);
    fs::rename(dir / "elsewhere", dir / shot);
    settle(0.3);
    settle(0.5);
    EXPECT_EQ(offered, (std::vector<std::string>{shot, shot}));

    model.setRunning(false);
    make(dir / "Screenshot 2026-12-17 at 10.00.00.png", kNow);
    settle(2);
    EXPECT_EQ(offered.size(), 2u);
}

// copyText() is static and takes only a path, so it reaches its loop, pasteboard, sound player and
// recogniser through process-wide settings. The test puts its own there first and takes them out
// at the end.
TEST(ScreenshotsCopyTextTest, PutsTheLinesOnThePasteboardOrBeeps) {
    pelko::testing::TempDir dir;
    platform::ManualRunLoop loop;
    platform::RunLoop::setMain(&loop);
    platform::MemoryPasteboard board;
    platform::Pasteboard::setGeneral(&board);
    platform::MemorySoundPlayer sounds;
    platform::SoundPlayer::setShared(&sounds);
    platform::MemoryTextRecognizer recognizer({"Quarterly totals", "Revenue 42"});
    platform::TextRecognizer::setShared(&recognizer);
    platform::setPictureLoader([](const fs::path& p) -> std::shared_ptr<const platform::Picture> {
        if (p.filename() != "shot.png") return nullptr;
        return std::make_shared<platform::Picture>(platform::Picture{1, 1, {0xFFFFFFFFu}});
    });
    // Recognition runs on a worker in real time, so the test polls, for at most 100 passes. On
    // running out it returns quietly, and the expectation after it fails instead of the test
    // hanging.
    auto wait = [&](auto done) {
        for (int i = 0; i < 100 && !done(); ++i) loop.waitForFiles(0.05);
    };

    Screenshots::copyText(dir / "shot.png");
    wait([&] { return board.string.has_value(); });
    EXPECT_EQ(board.string, "Quarterly totals\nRevenue 42");
    EXPECT_TRUE(sounds.played.empty());

    const int changes = board.changes;
    Screenshots::copyText(dir / "unreadable.png");  // no picture: the beep, the pasteboard untouched
    wait([&] { return !sounds.played.empty(); });
    // Emptied only after the first beep has come, which keeps the two failures apart: the first
    // has no picture, the second a picture without text.
    recognizer.setLines({});
    Screenshots::copyText(dir / "shot.png");  // no text: the same
    wait([&] { return sounds.played.size() == 2; });
    EXPECT_EQ(sounds.played.size(), 2u);
    EXPECT_EQ(board.changes, changes);

    // The settings above hold addresses of this test's locals, which die at the closing brace; a
    // later test in the process must not find them.
    platform::setPictureLoader(nullptr);
    platform::TextRecognizer::setShared(nullptr);
    platform::SoundPlayer::setShared(nullptr);
    platform::Pasteboard::setGeneral(nullptr);
    platform::RunLoop::setMain(nullptr);
}

TEST(ScreenshotsOptionsTest, Texts) {
    EXPECT_EQ(ScreenshotsOptions::countText(0), "No old screenshots");
    EXPECT_EQ(ScreenshotsOptions::countText(1), "1 screenshot older than a week");
    EXPECT_EQ(ScreenshotsOptions::countText(5), "5 screenshots older than a week");
    // No value means nothing has been tidied yet and gives the explanation; a zero is a finished
    // tidy that moved nothing and is reported as such.
    EXPECT_EQ(ScreenshotsOptions::detailText(std::nullopt),
              "Tidying moves them to Pictures \u203a Screenshots. Nothing is deleted.");
    EXPECT_EQ(ScreenshotsOptions::detailText(5), "Moved 5 to Pictures \u203a Screenshots.");
    EXPECT_EQ(ScreenshotsOptions::detailText(0), "Moved 0 to Pictures \u203a Screenshots.");
}

}  // namespace
