// The helper against a fake MPRIS player on a private session bus.
#include "media_stream/mpris_source.h"

#include <gtest/gtest.h>

#include <cmath>

#include "media_stream/testing/fake_player.h"
#include "media_stream/testing/helper_run.h"
#include "platform/files.h"
#include "platform/testing/private_bus.h"
#include "platform/testing/test_env.h"

using namespace pelko;
using nlohmann::json;
using Environment = std::map<std::string, std::string>;
using pelko::testing::FakePlayer;

namespace {

class MprisSourceTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(bus.address().empty()) << "dbus-daemon did not start";
        environment = {{"DBUS_SESSION_BUS_ADDRESS", bus.address()}};
    }

    platform::SystemRunLoop loop;
    pelko::testing::PrivateBus bus{loop};
    Environment environment;
};

TEST_F(MprisSourceTest, HelperFollowsThePlayerAndPassesCommandsOn) {
    FakePlayer player(loop, environment, {"first", "One"});
    ASSERT_TRUE(player.said("ready"));
    pelko::testing::HelperRun helper(loop, environment);

    auto report = helper.nextReport();
    ASSERT_TRUE(report.is_object()) << helper.standardError();
    EXPECT_EQ(report["pid"], player.pid());
    EXPECT_EQ(report["playing"], false);
    EXPECT_EQ(report["title"], "One");
    EXPECT_EQ(report["artist"], "Fake, Band");
    EXPECT_EQ(report["album"], "Fakes");
    EXPECT_EQ(report["duration"], 240);
    EXPECT_EQ(report["elapsed"], 5);
    EXPECT_EQ(report["rate"], 0);  // paused
    EXPECT_TRUE(report["timestamp"].is_number());
    EXPECT_FALSE(report.contains("artwork"));
    EXPECT_EQ(report["canRaise"], true);

    player.tell("title Two");
    EXPECT_EQ(helper.nextReport()["title"], "Two");

    helper.write("toggle\n");
    EXPECT_TRUE(player.said("PlayPause"));
    report = helper.nextReport();
    EXPECT_EQ(report["playing"], true);
    EXPECT_EQ(report["rate"], 1);

    helper.write("seek 12.5\n");
    EXPECT_TRUE(player.said("SetPosition /fake/track/1 12500000"));
    EXPECT_EQ(helper.nextReport()["elapsed"], 12.5);

    pelko::testing::TempDir dir;
    platform::writeFileAtomically(dir / "cover art.png", "picture");
    player.tell("art file://" + (dir.path() / "cover%20art.png").string());
    EXPECT_EQ(helper.nextReport()["artwork"], platform::base64Encode("picture"));
    EXPECT_EQ(helper.standardError(), "");
}

TEST_F(MprisSourceTest, RaiseReachesOnlyAPlayerThatCanRaise) {
    FakePlayer first(loop, environment, {"first", "One", "--cannot-raise"});
    ASSERT_TRUE(first.said("ready"));
    pelko::testing::HelperRun helper(loop, environment);
    EXPECT_FALSE(helper.nextReport().contains("canRaise"));
    helper.write("raise\ntoggle\n");
    EXPECT_TRUE(first.said("PlayPause"));  // after the raise, which it never heard
    EXPECT_FALSE(first.hasSaid("Raise"));
    helper.nextReport();

    FakePlayer second(loop, environment, {"second", "Two"});
    ASSERT_TRUE(second.said("ready"));
    second.tell("play");
    auto report = helper.nextReport();
    while (report.is_object() && report["title"] != "Two") report = helper.nextReport();
    EXPECT_EQ(report["canRaise"], true);
    helper.write("raise\n");
    EXPECT_TRUE(second.said("Raise"));
}

TEST_F(MprisSourceTest, HelperEndsWhenTheBusGoesAway) {
    pelko::testing::HelperRun helper(loop, environment);
    ASSERT_EQ(helper.nextReport(), (json{{"pid", 0}, {"playing", false}}));  // no player yet
    bus.stop();
    EXPECT_EQ(helper.waitForExit(), 1);
    EXPECT_EQ(helper.standardError(), "");
}

TEST_F(MprisSourceTest, TheMostRecentlyPlayingPlayerIsNowPlaying) {
    FakePlayer first(loop, environment, {"first", "One"});
    ASSERT_TRUE(first.said("ready"));
    first.tell("play");
    pelko::testing::HelperRun helper(loop, environment);
    ASSERT_EQ(helper.nextReport()["title"], "One");

    FakePlayer second(loop, environment, {"second", "Other"});
    ASSERT_TRUE(second.said("ready"));
    EXPECT_EQ(helper.nextReport()["title"], "One");  // a new player, not playing yet
    second.tell("play");
    auto report = helper.nextReport();
    EXPECT_EQ(report["title"], "Other");
    EXPECT_EQ(report["pid"], second.pid());
    helper.write("toggle\n");
    EXPECT_TRUE(second.said("PlayPause"));
    EXPECT_EQ(helper.nextReport()["title"], "One");  // the other one still plays

    second.tell("quit");
    EXPECT_EQ(second.waitForExit(), 0);
    EXPECT_EQ(helper.nextReport()["title"], "One");
}

TEST_F(MprisSourceTest, SignalsFromAConnectionThatOwnsNoPlayerAreIgnored) {
    FakePlayer player(loop, environment, {"first", "One"});
    ASSERT_TRUE(player.said("ready"));
    pelko::testing::HelperRun helper(loop, environment);
    ASSERT_EQ(helper.nextReport()["title"], "One");

    FakePlayer impostor(loop, environment, {"--impostor"});
    ASSERT_EQ(impostor.waitForExit(), 0);
    player.tell("title Two");
    auto report = helper.nextReport();  // the first report after the impostor's signal
    EXPECT_EQ(report["title"], "Two");
    EXPECT_EQ(report["playing"], false);
}

TEST_F(MprisSourceTest, NoSessionBusEndsWithStatusTwo) {
    pelko::testing::HelperRun helper(loop, {{"DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/bus"}});
    EXPECT_EQ(helper.waitForExit(), 2);
    EXPECT_EQ(helper.standardError(), "PelkoMedia: MediaRemote functions missing\n");
}

}  // namespace

// A player without a track id is moved by a relative seek: a position it reports out of all
// measure (or not a number) gives an offset that a signed 64-bit count holds, not an overflow.
TEST(MprisSourceReading, TheRelativeSeekHoldsAnyReportedPosition) {
    EXPECT_EQ(MprisSource::seekOffset(12'500'000, 2'500'000), 10'000'000);
    EXPECT_EQ(MprisSource::seekOffset(0, 9'000'000), -9'000'000);
    EXPECT_LT(MprisSource::seekOffset(0, 1.8446744073709552e19), -9'000'000'000'000'000'000);
    EXPECT_GT(MprisSource::seekOffset(1'000'000, -1e300), 9'000'000'000'000'000'000);
    EXPECT_EQ(MprisSource::seekOffset(5, std::nan("")), 0);
}
