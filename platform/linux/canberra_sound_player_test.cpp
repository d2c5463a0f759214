/*
 * Checks the name table against the sound theme installed on the machine, and real playback
 * against a private PulseAudio server, where the number of sink inputs tells whether a sound is
 * running.
 */
#include "platform/linux/canberra_sound_player.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "platform/run_loop.h"
#include "platform/testing/private_pulse_server.h"
#include "platform/testing/test_env.h"

using namespace pelko;
using namespace pelko::platform;

namespace {

// The private server's sink inputs, one line each.
int sinkInputs(pelko::testing::PrivatePulseServer& server) {
    std::string out = server.pactl({"list", "short", "sink-inputs"});
    return int(std::count(out.begin(), out.end(), '\n'));
}

}  // namespace

TEST(CanberraSoundPlayerTest, MapsTheAlertNamesToThemeEvents) {
    EXPECT_EQ(CanberraSoundPlayer::themeEvent("Glass"), std::optional<std::string_view>("message-new-instant"));
    EXPECT_EQ(CanberraSoundPlayer::themeEvent("Ping"), std::optional<std::string_view>("message"));
    // The lookup minds case: a lower-case name has no event.
    EXPECT_EQ(CanberraSoundPlayer::themeEvent("glass"), std::nullopt);
    // Every event of the table is one the installed theme has.
    for (const char* name : {"Basso", "Blow", "Bottle", "Frog", "Funk", "Glass", "Hero", "Morse", "Ping", "Pop", "Purr",
                             "Sosumi", "Submarine", "Tink"}) {
        auto event = CanberraSoundPlayer::themeEvent(name);
        ASSERT_TRUE(event) << name;
        // Theme files are named after their event, so a mistyped event in the table shows up as a
        // missing file. The freedesktop theme has to be installed at this path.
        EXPECT_TRUE(std::filesystem::exists("/usr/share/sounds/freedesktop/stereo/" + std::string(*event) + ".oga"))
            << name;
    }
}

TEST(CanberraSoundPlayerTest, PlaysOnAPrivatePulseServerAndStops) {
    if (!pelko::testing::PrivatePulseServer::available()) GTEST_SKIP() << "no PulseAudio server here";
    SystemRunLoop loop;
    // A null sink swallows the audio, so the test needs no sound hardware. The server has to be up
    // before open(), which gives null without a driver.
    pelko::testing::PrivatePulseServer server(loop, {"module-null-sink sink_name=speakers"});
    ASSERT_TRUE(server.isRunning()) << "the test server did not come up";
    EXPECT_EQ(sinkInputs(server), 0);

    auto player = CanberraSoundPlayer::open();
    ASSERT_TRUE(player);
    // An unknown name must start nothing; the wait below for exactly one input counts on that.
    player->playSystemSound("No Such Sound");
    player->playSystemSound("Glass");
    EXPECT_TRUE(loop.runWhileWaiting([&] { return sinkInputs(server) == 1; }, pelko::testing::liveLimit))
        << "the chime did not play";
    player->stopSystemSounds();
    // The server drops the stream in its own time after the cancel, so the count is polled, not
    // read once.
    EXPECT_TRUE(loop.runWhileWaiting([&] { return sinkInputs(server) == 0; }, pelko::testing::liveLimit))
        << "stopping left it playing";
}
