// The model with the real helper and library, following a fake MPRIS player on a private bus.
#include <cairo.h>
#include <gtest/gtest.h>

#include "media/now_playing.h"
#include "media_stream/testing/fake_player.h"
#include "platform/files.h"
#include "platform/testing/private_bus.h"
#include "platform/testing/test_env.h"
#include "platform/ui/bitmap.h"

using namespace pelko;

namespace {

TEST(NowPlayingHelperTest, ThePlayersTrackCoverAndCommandsGoThroughTheRealHelper) {
    platform::SystemRunLoop loop;
    pelko::testing::PrivateBus bus{loop};
    ASSERT_FALSE(bus.address().empty()) << "dbus-daemon did not start";
    // Set before the player and the helper are started, since both find the session bus through
    // this variable; set later, they would look for each other on the desktop's own bus.
    pelko::testing::ScopedEnv session("DBUS_SESSION_BUS_ADDRESS", bus.address().c_str());
#ifdef PELKO_HELPER_PRELOAD
    pelko::testing::ScopedEnv preload("LD_PRELOAD", PELKO_HELPER_PRELOAD);
#endif
    pelko::testing::TempDir dir;
    ui::Bitmap cover(48, 48);
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 48; ++x)
            reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(cover.surface()) +
                                        y * cairo_image_surface_get_stride(cover.surface()))[x] = 0xff2050e0;
    // The pixels were written past cairo's drawing calls, so it has to be told before the surface
    // is used again.
    cairo_surface_mark_dirty(cover.surface());
    ASSERT_TRUE(cover.writePNG(dir / "cover.png"));

    pelko::testing::FakePlayer player(loop, {}, {"first", "One"});
    ASSERT_TRUE(player.said("ready"));
    player.tell("art file://" + (dir / "cover.png").string());
    NowPlaying np(loop, std::make_unique<SystemNowPlaying>(loop, SystemNowPlaying::processLauncher(loop),
                                                           std::filesystem::path(PELKO_MEDIA_LIBRARY)));
    auto waitFor = [&](auto condition) { return loop.runWhileWaiting(condition, pelko::testing::liveLimit); };

    // Waits for title and cover together, as the title may be shown before the picture is there.
    ASSERT_TRUE(waitFor([&] { return np.title.get() == "One" && np.hasCover.get(); }));
    EXPECT_TRUE(np.hasTrack());
    EXPECT_TRUE(np.usingSystem);
    EXPECT_EQ(np.artist.get(), "Fake, Band");
    EXPECT_EQ(np.duration.get(), 240);
    EXPECT_FALSE(np.isPlaying.get());
    EXPECT_EQ(np.artwork.get()->width, 48);
    // The blue byte 0xe0 is 224 of 255, or 0.878; as the strongest channel it is the brightness,
    // already above the 0.75 floor.
    EXPECT_NEAR(np.accent.get().blue, 0.878, 0.01);

    np.togglePlayPause();
    // No wait here: the model flips its own state before the player has answered.
    EXPECT_TRUE(np.isPlaying.get());
    EXPECT_TRUE(player.said("PlayPause"));
    np.nextTrack();
    EXPECT_TRUE(player.said("Next"));
    np.activatePlayer();
    EXPECT_TRUE(player.said("Raise"));
    np.seek(0.5);
    // Half of 240 s is 120 s, which MPRIS counts in microseconds.
    EXPECT_TRUE(player.said("SetPosition /fake/track/1 120000000"));

    player.tell("quit");
    EXPECT_EQ(player.waitForExit(), 0);
    // The player's end reaches the model by way of the bus and the helper, hence the wait.
    EXPECT_TRUE(waitFor([&] { return !np.hasTrack(); }));
    EXPECT_EQ(np.title.get(), "");
}

}  // namespace
