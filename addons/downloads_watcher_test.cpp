// The downloads watcher on a real folder: inotify tells it of new entries, virtual time steps
// its looks, and the origin attribute is set on the files as a browser sets it.
#include "addons/downloads_watcher.h"

#include <gtest/gtest.h>

#include <fstream>

#include "platform/files.h"
#include "platform/run_loop.h"
#include "platform/testing/test_env.h"

using namespace pelko;
namespace fs = std::filesystem;

namespace {

struct DownloadsWatcherTest : ::testing::Test {
    platform::ManualRunLoop loop;
    pelko::testing::TempDir dir;
    DownloadsWatcher watcher{loop, dir.path()};
    std::vector<std::vector<std::string>> reports;

    void SetUp() override {
        std::error_code ec;
        make("probe", 1, true);
        if (!DownloadsWatcher::cameFromInternet(dir / "probe"))
            GTEST_SKIP() << "this filesystem keeps no user attributes";
        fs::remove(dir / "probe");
        watcher.onFinished = [this](const std::vector<fs::path>& files) {
            std::vector<std::string> names;
            for (const auto& f : files) names.push_back(f.filename().string());
            reports.push_back(names);
        };
    }

    void make(const std::string& name, size_t bytes, bool downloaded) {
        std::ofstream(dir / name, std::ios::binary) << std::string(bytes, '\0');
        if (downloaded)
            platform::setExtendedAttribute(dir / name, DownloadsWatcher::originAttribute, "https://example.com/f");
    }
    // The kernel has queued the watch's news by the time a file call returns.
    void settle(double seconds) {
        loop.runUntilIdle();
        loop.advance(seconds);
    }
};

TEST_F(DownloadsWatcherTest, ReportsFinishedDownloadsOnceAndNothingElse) {
    make("old.pdf", 2000, true);
    watcher.setRunning(true);
    watcher.setRunning(true);  // one watch
    ASSERT_TRUE(watcher.isRunning());

    make("film.mp4.crdownload", 2000, true);
    make("my own file.txt", 2000, false);
    make("old.pdf", 4000, true);  // grows, but was there before
    settle(2.5);
    EXPECT_TRUE(reports.empty());

    fs::rename(dir / "film.mp4.crdownload", dir / "film.mp4");
    settle(0.4);  // the first look sees it
    EXPECT_TRUE(reports.empty());
    settle(1.0);  // the second sees the same size
    EXPECT_EQ(reports, (std::vector<std::vector<std::string>>{{"film.mp4"}}));
    settle(5);
    EXPECT_EQ(reports.size(), 1u);

    // Deleted and downloaded again before a look saw it gone: not reported again.
    fs::remove(dir / "film.mp4");
    make("film.mp4", 2000, true);
    settle(3);
    EXPECT_EQ(reports.size(), 1u);
}

TEST_F(DownloadsWatcherTest, BatchesWhatFinishesTogetherAndWaitsForGrowth) {
    watcher.setRunning(true);
    make("b.zip", 10, true);
    make("a.iso", 10, true);
    make("c.part", 10, true);
    settle(0.4);
    make("a.iso", 20, true);  // still growing at the next look
    settle(1.0);
    EXPECT_EQ(reports, (std::vector<std::vector<std::string>>{{"b.zip"}}));
    settle(1.0);
    EXPECT_EQ(reports, (std::vector<std::vector<std::string>>{{"b.zip"}, {"a.iso"}}));

    make("y", 1, true);
    make("x", 1, true);
    settle(0.4);
    settle(1.0);
    EXPECT_EQ(reports.back(), (std::vector<std::string>{"x", "y"}));

    // Stopped: nothing more, and a stopped watcher stops again quietly.
    watcher.setRunning(false);
    watcher.setRunning(false);
    make("z", 1, true);
    settle(3);
    EXPECT_EQ(reports.size(), 3u);
}

TEST(DownloadsWatcherFolderTest, AFolderThatCannotBeWatchedLeavesItStopped) {
    platform::ManualRunLoop loop;
    DownloadsWatcher watcher(loop, "/nonexistent/pelko-downloads");
    watcher.setRunning(true);
    EXPECT_FALSE(watcher.isRunning());
}

}  // namespace
