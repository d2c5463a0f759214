/*
 * Checks the watcher with a hand-driven clock and an in-memory progress service, then its rules
 * directly as static functions. The fixture plays a whole operation: publish, let time pass, set
 * the final state, withdraw. The run loop has to be drained after publishing and after
 * withdrawing, because the watcher does its bookkeeping in posted work. Reports are collected in a
 * list that the tests compare as a whole.
 */
#include "moments/long_tasks.h"

#include <gtest/gtest.h>

#include "platform/paths.h"

using namespace pelko;
using Kind = LongTasks::Kind;
namespace op = platform::fileOperation;

namespace {

constexpr Date t = 1'797'336'000;

class LongTasksTest : public ::testing::Test {
protected:
    LongTasksTest() {
        // This body runs after all members are built, so the list declared last already exists
        // when the callback is set.
        tasks.onFinished = [this](const LongTasks::Finished& f) { finished.push_back(f); };
        tasks.setRunning(true);
    }
    // A progress that runs for `seconds` and then ends as `end` leaves it.
    void run(std::string kind, std::filesystem::path file, double seconds,
             std::function<void(platform::FileProgress&)> end) {
        auto p = std::make_shared<platform::FileProgress>();
        p->fileOperationKind = std::move(kind);
        p->fileURL = file;
        int id = service.publish(p, file);
        // The start must be recorded before the clock moves. If it were drained only after the
        // advance, the measured duration would be 0 and nothing would be reported.
        loop.runUntilIdle();
        loop.advance(seconds);
        // The final state is set before the withdrawal, since the watcher reads the progress when
        // the operation ends.
        end(*p);
        service.withdraw(id);
        loop.runUntilIdle();
    }
    static void complete(platform::FileProgress& p) {
        p.fractionCompleted = 1;
        p.isFinished = true;
    }

    // The loop and the service come before the watcher because it keeps references to both and its
    // destructor still calls the service. Members are destroyed in reverse order.
    platform::ManualRunLoop loop{t};
    platform::MemoryFileProgress service;
    std::filesystem::path home = platform::paths::home();
    LongTasks tasks{loop, std::vector<std::filesystem::path>{home, "/run/media"}, service};
    std::vector<LongTasks::Finished> finished;
};

TEST_F(LongTasksTest, ALongCopyThatFinishedIsReportedOnce) {
    EXPECT_EQ(service.subscriberCount(), 2u);
    // Five operations, each after the first changing what matters: 19 s is below the minimum of
    // 20, the 60 s one is cancelled, 0.9995 passes the 0.999 mark without being flagged finished,
    // and 0.99 does not.
    run(op::copying, home / "Movies/holiday.mov", 25, complete);
    run(op::copying, home / "Movies/short.mov", 19, complete);
    run(op::duplicating, home / "Movies/gave-up.mov", 60, [](platform::FileProgress& p) { p.isCancelled = true; });
    run(op::copying, "/run/media/me/USB/big.iso", 40, [](platform::FileProgress& p) { p.fractionCompleted = 0.9995; });
    run(op::copying, "/run/media/me/USB/half.iso", 40, [](platform::FileProgress& p) { p.fractionCompleted = 0.99; });
    EXPECT_EQ(finished, (std::vector<LongTasks::Finished>{{Kind::copy, home / "Movies/holiday.mov", 25},
                                                          {Kind::copy, "/run/media/me/USB/big.iso", 40}}));
    // Operations that were not reported must be forgotten too, or the table would grow with each
    // of them.
    EXPECT_EQ(tasks.goingCount(), 0u);
}

TEST_F(LongTasksTest, SwitchingOffForgetsWhatIsUnderWay) {
    auto p = std::make_shared<platform::FileProgress>();
    p->fileOperationKind = op::copying;
    int id = service.publish(p, home / "big.iso");
    loop.runUntilIdle();
    EXPECT_EQ(tasks.goingCount(), 1u);
    // The operation is still published here, so its end comes only after the watch has been
    // switched off and on again.
    tasks.setRunning(false);
    EXPECT_EQ(service.subscriberCount(), 0u);
    tasks.setRunning(true);
    // After 60 s and a proper completion the copy would pass every rule, so the empty list below
    // is due to the switch-off alone.
    loop.advance(60);
    complete(*p);
    service.withdraw(id);
    loop.runUntilIdle();
    EXPECT_TRUE(finished.empty());
    tasks.setRunning(true);  // the state it is in: no second set of subscribers
    EXPECT_EQ(service.subscriberCount(), 2u);
}

// An absent kind and an unknown one such as "moving" both fall through to "other".
TEST(LongTasksRules, Kinds) {
    struct Case {
        std::optional<std::string> op;
        Kind kind;
    } cases[] = {{std::nullopt, Kind::other},
                 {op::copying, Kind::copy},
                 {op::duplicating, Kind::copy},
                 {op::receiving, Kind::airDrop},
                 {op::uploading, Kind::upload},
                 {op::downloading, Kind::download},
                 {op::decompressingAfterDownloading, Kind::unzip},
                 {"moving", Kind::other}};
    for (const auto& c : cases) EXPECT_EQ(LongTasks::kind(c.op), c.kind) << c.op.value_or("none");
}

// Downloads and unzips inside the Downloads folder are the downloads add-on's; "inside" goes by
// whole path components, so a sibling whose name only begins the same is not inside.
TEST(LongTasksRules, DownloadsInsideTheDownloadsFolderAreLeftAlone) {
    const std::filesystem::path downloads = "/home/me/Downloads";
    // The folder rule concerns downloads and unzips only, so the AirDrop file in the same folder
    // is reported. Paths are normalised first: "Downloads/../Desktop" counts as Desktop, and
    // "./Downloads//" as Downloads.
    struct Case {
        Kind kind;
        std::filesystem::path file;
        bool reported;
    } cases[] = {
        {Kind::download, "/home/me/Downloads/film.mkv", false},
        {Kind::unzip, "/home/me/Downloads/photos/one.jpg", false},
        {Kind::download, "/home/me/Desktop/film.mkv", true},
        {Kind::airDrop, "/home/me/Downloads/from-phone.jpg", true},
        {Kind::download, "/home/me/Downloads-old/film.mkv", true},
        {Kind::download, "/home/me/DownloadsArchive.zip", true},
        {Kind::download, "/home/me/Downloads/../Desktop/film.mkv", true},
        {Kind::download, "/home/me/./Downloads//film.mkv", false},
    };
    // The 30 s, the finished flag and the fraction of 1 satisfy the other conditions, so kind and
    // path alone decide.
    for (const auto& c : cases)
        EXPECT_EQ(LongTasks::isReported(c.kind, c.file, 30, true, 1, false, downloads), c.reported) << c.file;
    EXPECT_TRUE(LongTasks::isReported(Kind::download, std::nullopt, 30, true, 1, false, downloads));
    // The folder counts as inside itself, and a trailing slash on it makes no difference.
    EXPECT_TRUE(LongTasks::isInside("/home/me/Downloads", "/home/me/Downloads"));
    EXPECT_TRUE(LongTasks::isInside("/home/me/Downloads/a", "/home/me/Downloads/"));
}

}  // namespace
