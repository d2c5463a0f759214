// The helper against a fake MPRIS player on a private session bus.
#include "media_stream/mpris_source.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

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

// A cover server on the loopback address that takes connections and never answers, so a
// download from it waits until the server hangs up (or the download's own limit passes).
class SilentServer {
public:
    // Leaves the port at zero for bind, so the kernel picks a free one and getsockname reads it
    // back. If a socket call fails, the constructor stops early, with port_ still 0 and no watch
    // set.
    explicit SilentServer(platform::RunLoop& loop) {
        listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::listen(listener_, 8) != 0 ||
            ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            return;
        port_ = ntohs(address.sin_port);
        // Connections are accepted on the test's own loop, so they are taken in only while the
        // test is running that loop.
        watch_ = loop.watchReadable(listener_, [this, &loop] {
            int fd = ::accept4(listener_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
            if (fd < 0) return;
            auto connection = std::make_unique<Connection>();
            connection->fd = fd;
            // The callback keeps a plain pointer to the Connection. It stays valid because each
            // Connection has its own heap allocation, which does not move when the vector grows.
            connection->watch = loop.watchReadable(fd, [c = connection.get()] {
                char chunk[4096];
                // Whatever the client sends is thrown away. Only a read of 0 counts as a hang-up,
                // and the watch must then go, because a socket at end of file stays readable and
                // would call back without end.
                if (::read(c->fd, chunk, sizeof chunk) == 0) c->watch.cancel(), c->open = false;  // the client hung up
            });
            connections_.push_back(std::move(connection));
        });
    }
    // Watches are cancelled before their descriptors are closed, so the loop is not left watching
    // a closed number that the system may hand out again.
    ~SilentServer() {
        for (auto& c : connections_) c->watch.cancel(), ::close(c->fd);
        watch_.cancel();
        if (listener_ >= 0) ::close(listener_);
    }
    // The scheme is https although nothing here speaks TLS: the client connects, sends its
    // greeting and waits for an answer that does not come.
    std::string address() const { return "https://127.0.0.1:" + std::to_string(port_) + "/cover.jpg"; }
    size_t connections() const { return connections_.size(); }
    bool open(size_t i) const { return connections_.at(i)->open; }
    // Ends the connection from the server's side. The watch goes first, since the shutdown makes
    // the socket readable at end of file; open is therefore cleared by hand. The descriptor itself
    // stays allocated until the destructor closes it.
    void hangUp(size_t i) {
        auto& c = *connections_.at(i);
        c.watch.cancel();
        ::shutdown(c.fd, SHUT_RDWR);
        c.open = false;
    }

private:
    struct Connection {
        int fd = -1;
        bool open = true;
        platform::Cancellable watch;
    };
    int listener_ = -1;
    int port_ = 0;
    platform::Cancellable watch_;
    std::vector<std::unique_ptr<Connection>> connections_;
};

// Gives each test its own bus. The loop is declared before the bus, which is built on it, so the
// bus is destroyed first. Players and helper get the same environment and so meet on that bus.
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
    // The player owns its name before the helper starts, so the very first report must already
    // describe it.
    FakePlayer player(loop, environment, {"first", "One"});
    ASSERT_TRUE(player.said("ready"));
    pelko::testing::HelperRun helper(loop, environment);

    auto report = helper.nextReport();
    ASSERT_TRUE(report.is_object()) << helper.standardError();
    EXPECT_EQ(report["pid"], player.pid());
    EXPECT_EQ(report["playing"], false);
    EXPECT_EQ(report["title"], "One");
    // The player gives its artists as a list, "Fake" and "Band"; the report joins them with a
    // comma and a space.
    EXPECT_EQ(report["artist"], "Fake, Band");
    EXPECT_EQ(report["album"], "Fakes");
    // MPRIS counts in microseconds and the report in seconds: a length of 240,000,000 becomes 240,
    // and the position of 5,000,000 becomes 5 in the next check.
    EXPECT_EQ(report["duration"], 240);
    EXPECT_EQ(report["elapsed"], 5);
    // The fake player's Rate property is 1.0 even now, so the 0 must come from the playing state
    // and not from that property.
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
    // 12.5 seconds are 12,500,000 microseconds. The player names a track id, so the absolute
    // SetPosition is expected here and not the relative Seek.
    EXPECT_TRUE(player.said("SetPosition /fake/track/1 12500000"));
    EXPECT_EQ(helper.nextReport()["elapsed"], 12.5);

    pelko::testing::TempDir dir;
    platform::writeFileAtomically(dir / "cover art.png", "picture");
    // The space in the file name is written as %20, so the cover is found only if the address is
    // decoded before the file is opened.
    player.tell("art file://" + (dir.path() / "cover%20art.png").string());
    EXPECT_EQ(helper.nextReport()["artwork"], platform::base64Encode("picture"));
    EXPECT_EQ(helper.standardError(), "");
}

TEST_F(MprisSourceTest, ACoverDownloadHoldsNoCommandAndAFailedOneIsTriedAgain) {
    SilentServer covers(loop);
    FakePlayer player(loop, environment, {"first", "One"});
    ASSERT_TRUE(player.said("ready"));
    pelko::testing::HelperRun helper(loop, environment);
    ASSERT_EQ(helper.nextReport()["title"], "One");

    player.tell("art " + covers.address());
    // The report for the new address comes without artwork; it does not wait for the download.
    EXPECT_FALSE(helper.nextReport().contains("artwork"));
    ASSERT_TRUE(loop.runWhileWaiting([&] { return covers.connections() == 1; }, 20));
    helper.write("toggle\n");
    EXPECT_TRUE(player.said("PlayPause"));
    EXPECT_TRUE(covers.open(0));  // answered while the download still waits for the server

    // The server hangs up, the download fails, and a later request tries again, a second on.
    covers.hangUp(0);
    const double hungUp = loop.uptime();
    // Keeps asking until the second connection shows up. The 200 turns bound the wait, so a helper
    // that does not try again fails the check after the loop instead of hanging the test.
    for (int i = 0; i < 200 && covers.connections() < 2; ++i) {
        helper.write("update\n");
        ASSERT_TRUE(helper.nextReport().is_object());
        loop.runWhileWaiting([&] { return covers.connections() >= 2; }, 0.1);
    }
    ASSERT_EQ(covers.connections(), 2u);
    EXPECT_GE(loop.uptime() - hungUp, ArtworkLoader::retryAfter);
    EXPECT_EQ(helper.standardError(), "");
}

TEST_F(MprisSourceTest, RaiseReachesOnlyAPlayerThatCanRaise) {
    FakePlayer first(loop, environment, {"first", "One", "--cannot-raise"});
    ASSERT_TRUE(first.said("ready"));
    pelko::testing::HelperRun helper(loop, environment);
    EXPECT_FALSE(helper.nextReport().contains("canRaise"));
    // Both commands go in one write and are handled in order, so once PlayPause has arrived the
    // raise has been dealt with too, and its absence can be checked without a delay.
    helper.write("raise\ntoggle\n");
    EXPECT_TRUE(first.said("PlayPause"));  // after the raise, which it never heard
    EXPECT_FALSE(first.hasSaid("Raise"));
    // Takes the report that the toggle caused, so it is not mistaken for one about the second
    // player. The first player is playing from here on.
    helper.nextReport();

    FakePlayer second(loop, environment, {"second", "Two"});
    ASSERT_TRUE(second.said("ready"));
    second.tell("play");
    // The second player's arrival may be reported before its start, still with the title "One";
    // such reports are skipped.
    auto report = helper.nextReport();
    while (report.is_object() && report["title"] != "Two") report = helper.nextReport();
    EXPECT_EQ(report["canRaise"], true);
    helper.write("raise\n");
    EXPECT_TRUE(second.said("Raise"));
}

TEST_F(MprisSourceTest, HelperEndsWhenTheBusGoesAway) {
    pelko::testing::HelperRun helper(loop, environment);
    // The whole object is compared, so without a player the report may hold no key besides these
    // two.
    ASSERT_EQ(helper.nextReport(), (json{{"pid", 0}, {"playing", false}}));  // no player yet
    // Losing the bus runs onLost, which ends the process with status 1; a bus that was not there
    // at the start gives 2.
    bus.stop();
    EXPECT_EQ(helper.waitForExit(), 1);
    EXPECT_EQ(helper.standardError(), "");
}

TEST_F(MprisSourceTest, TheMostRecentlyPlayingPlayerIsNowPlaying) {
    FakePlayer first(loop, environment, {"first", "One"});
    ASSERT_TRUE(first.said("ready"));
    // The helper may find this player already playing or see it start; the title is "One" either
    // way.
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
    // The toggle pauses the second player, which leaves the first as the one still playing.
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
    // The impostor ends only after a round trip to the bus, so its signal has been passed on
    // before the real player is told to change.
    ASSERT_EQ(impostor.waitForExit(), 0);
    // An ignored signal causes no report, so a real change is needed to get one. Had the signal
    // counted, the next report would say "Impostor" or show the player as playing.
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
    // The position is 2 to the 64th, about twice what a signed 64-bit count can hold. The offset
    // must stay near the negative end of the range and not wrap round to a positive number.
    EXPECT_LT(MprisSource::seekOffset(0, 1.8446744073709552e19), -9'000'000'000'000'000'000);
    EXPECT_GT(MprisSource::seekOffset(1'000'000, -1e300), 9'000'000'000'000'000'000);
    // Not a number has no direction to seek in, so the offset is 0 and the player stays where it
    // is.
    EXPECT_EQ(MprisSource::seekOffset(5, std::nan("")), 0);
}
