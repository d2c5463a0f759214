/*
 * Feeds the model helper reports, player notifications and script replies from fakes, then checks
 * the published values and what was sent back. Handlers run on the test's own thread, so their
 * direct effects can be read at once, while anything that passes through the script or download
 * queue needs settle() first. A script's reply is looked up by its exact text and must be in place
 * before the script runs. Time moves by advancing the loop, which makes delays and running
 * positions exact. Lines for the helper and scripts for the players are recorded apart, so a test
 * can also show that the other route stayed silent.
 */
#include "media/now_playing.h"

#include <gtest/gtest.h>

#include "media/testing/now_playing_fixture.h"

using namespace pelko;
using platform::Bytes;
using platform::PropertyArray;
using platform::PropertyDictionary;
using platform::RunningApp;
using Update = SystemNowPlaying::Update;
using Kind = Update::Artwork::Kind;
using Player = NowPlaying::Player;

namespace {

using namespace pelko::testing;

// The helper's reports.

TEST_F(NowPlayingTest, AHelperReportShowsTheTrackItsCoverAndAccentAndCommandsGoBackToTheHelper) {
    auto& np = model();
    Update u = report("One", Kind::newImage, pictureBytes(64, {0xff0000}));
    // The reported position was true 10 s ago and the track plays, so the report's 30 s read as 40
    // s now.
    u.timestamp = loop.now() - 10;
    np.handleSystem(u);
    EXPECT_TRUE(np.usingSystem);
    EXPECT_TRUE(np.hasTrack());
    EXPECT_EQ(np.player.get(), std::nullopt);
    EXPECT_EQ(np.appBundleID.get(), "org.example.Player");
    EXPECT_EQ(np.title.get(), "One");
    EXPECT_EQ(np.artist.get(), "Ivo Berg");
    EXPECT_EQ(np.album.get(), "First");
    // Helper tracks are keyed by bundle identifier, those from notifications by the player's short
    // name, so the same song has a different key in each source.
    EXPECT_EQ(np.trackKey, "org.example.Player|One|Ivo Berg|First");
    EXPECT_NEAR(np.position(loop.now()), 40, 1e-9);
    ASSERT_TRUE(np.artwork.get());
    EXPECT_EQ(np.artwork.get()->width, 64);
    EXPECT_TRUE(np.hasCover.get());
    // Pure red is already fully saturated and bright, so making it vivid leaves it as it is.
    EXPECT_EQ(np.accent.get(), Color::sRGB(1, 0, 0));

    np.togglePlayPause();
    EXPECT_FALSE(np.isPlaying.get());  // at once, before the helper's next report
    np.seek(0.25);
    np.nextTrack();
    np.previousTrack();
    np.refreshPosition();
    // The lines keep the order of the calls. A quarter of the 200 s track is 50.00, and refreshing
    // the position asks for an update instead of working anything out here.
    EXPECT_EQ(written(), "toggle\nseek 50.00\nnext\nprevious\nupdate\n");
    EXPECT_TRUE(scripts.scripts().empty());
}

TEST_F(NowPlayingTest, ATrackWithoutACoverShowsTheAppIconAndAsksTheHelperAgainOnlyOnce) {
    auto& np = model();
    np.handleSystem(report("One"));
    np.handleSystem(report("One"));  // the same track: no second round of asking
    ASSERT_TRUE(np.artwork.get());   // the generic icon: this application has none of its own
    EXPECT_FALSE(np.hasCover.get());
    // The delays of 0.8, 2.5 and 6 s all count from the track's arrival, not from one another. The
    // steps below stop at 0.79, 0.81, 2.51 and 6.01 s, so each new line appears just after its
    // mark. A second round started by the repeated report would double the lines.
    loop.advance(0.79);
    EXPECT_EQ(written(), "");
    loop.advance(0.02);
    EXPECT_EQ(written(), "refresh\n");
    loop.advance(1.7);
    EXPECT_EQ(written(), "refresh\nrefresh\n");
    loop.advance(3.5);
    EXPECT_EQ(written(), "refresh\nrefresh\nrefresh\n");

    // A cover that comes before the first check stops the asking; an icon of its own is used.
    fake.last().written.clear();
    auto icon = std::make_shared<const platform::Picture>(
        platform::Picture{2, 2, {0xff00ff00, 0xff00ff00, 0xff00ff00, 0xff00ff00}});
    icons.icons["org.example.Player"] = icon;
    np.handleSystem(report("Two"));
    EXPECT_EQ(np.artwork.get(), icon);
    loop.advance(0.5);
    np.handleSystem(report("Two", Kind::newImage, pictureBytes(8, {0x2060c0})));
    EXPECT_TRUE(np.hasCover.get());
    // Long enough to pass all three marks, the last at 6 s, with the cover already there.
    loop.advance(10);
    EXPECT_EQ(written(), "");
}

TEST_F(NowPlayingTest, CoversFollowTheirTrackAcrossUnchangedAndNewSongs) {
    auto& np = model();
    np.handleSystem(report("One", Kind::newImage, pictureBytes(16, {0xff0000, 0x00aaaa})));
    auto cover = np.artwork.get();
    np.handleSystem(report("Two", Kind::unchanged));  // the next song on the album
    // An unchanged cover comes without picture data, so the very same picture object must stay,
    // not an equal copy.
    EXPECT_EQ(np.artwork.get(), cover);
    EXPECT_TRUE(np.hasCover.get());
    // This report has no cover at all, which differs from saying that the cover is unchanged.
    np.handleSystem(report("Three"));  // a song without one does not keep the last one's
    EXPECT_FALSE(np.hasCover.get());
    EXPECT_NE(np.artwork.get(), cover);
}

TEST_F(NowPlayingTest, BadReportsNeitherCrashNorLeaveAStaleCover) {
    auto& np = model();
    np.handleSystem(report("One", Kind::newImage, pictureBytes(16, {0xff0000})));
    auto cover = np.artwork.get();
    // A picture that does not decode: the new track shows the icon, not the last cover, and
    // the helper is asked again.
    np.handleSystem(report("Two", Kind::newImage, "\x89PNG\r\n\x1a\nbroken"));
    EXPECT_FALSE(np.hasCover.get());
    EXPECT_NE(np.artwork.get(), cover);
    // One second passes only the first of the three delays, hence a single line.
    loop.advance(1);
    EXPECT_EQ(written(), "refresh\n");
    // Lengths that are no lengths.
    Update u = report("Three");
    u.duration = -5;
    np.handleSystem(u);
    // A negative length is stored as 0, the value that means no length: the position is then not
    // capped and seeking does nothing.
    EXPECT_EQ(np.duration.get(), 0);
    // No title, or no process: nothing plays.
    np.handleSystem(Update{});
    EXPECT_FALSE(np.hasTrack());
    EXPECT_EQ(np.trackKey, "");
    Update noPid = report("Four");
    // The title is still there, so this shows that a missing process alone is enough to clear the
    // model.
    noPid.pid = 0;
    np.handleSystem(noPid);
    EXPECT_FALSE(np.hasTrack());
    // A process that is gone already: the track shows, without an application.
    Update gone = report("Five");
    // No running application has this process id, so no bundle identifier can be found. The title
    // is published all the same, but hasTrack() also wants a player or an identifier and stays
    // false.
    gone.pid = 999;
    np.handleSystem(gone);
    EXPECT_TRUE(np.title.get() == "Five" && !np.hasTrack());
}

TEST_F(NowPlayingTest, AHelperTrackOfMusicWithoutACoverTakesItFromMusicUnlessTheTrackMovedOn) {
    Update u = report("One");
    // With Music's process id the report also sets the player, which opens the way to Music's
    // scripts although the helper remains the source.
    u.pid = music.pid;
    scripts.reply(NowPlaying::coverScript(Player::music), asBytes(pictureBytes(32, {0x00ff00})));
    auto& np = model();
    np.handleSystem(u);
    EXPECT_EQ(np.player.get(), Player::music);
    // The cover is asked for on the script queue and handed back through the loop; before both
    // have run there is nothing to see.
    settle();
    ASSERT_TRUE(np.artwork.get());
    EXPECT_TRUE(np.hasCover.get());

    // Songs that change faster than the cover comes: the late cover is dropped.
    u.title = "Two";
    np.handleSystem(u);
    u.title = "Three";
    u.artwork = {Kind::unchanged, {}};
    // The unchanged cover refers to what Two showed, which is nothing yet, and no script is sent
    // for Three. A picture turning up after settle() could therefore only be the late answer for
    // Two.
    np.handleSystem(u);
    settle();
    EXPECT_EQ(np.trackKey, "com.apple.Music|Three|Ivo Berg|First");
    EXPECT_FALSE(np.hasCover.get());
    EXPECT_EQ(np.artwork.get(), nullptr);
}

TEST_F(NowPlayingTest, APlayerThatQuitsClearsTheModelAndAnotherOneDoesNot) {
    auto& np = model();
    np.handleSystem(report("One"));
    // Music runs but is not what the helper reported, so its end must not touch the track.
    apps.terminate(music.pid);
    EXPECT_TRUE(np.hasTrack());
    // No report follows; the end of the process alone has to clear the track and its application.
    apps.terminate(player.pid);
    EXPECT_FALSE(np.hasTrack());
    EXPECT_EQ(np.appBundleID.get(), std::nullopt);
}

TEST_F(NowPlayingTest, ActivatingAskesTheHelperWhenThePlayerCanRaiseElseItsWindow) {
    auto& np = model();
    np.activatePlayer();  // nothing known
    Update u = report("One");
    np.handleSystem(u);
    windows.windows = {player.pid};
    np.activatePlayer();
    EXPECT_EQ(windows.activated, std::vector<int>{player.pid});
    // The track is the same as before, so the flag has to be taken over from a repeated report
    // too, not just when a new song begins.
    u.canRaise = true;
    np.handleSystem(u);
    np.activatePlayer();
    EXPECT_EQ(written(), "raise\n");
    // Raising through the helper replaces activating the window; the count would be 2 if both were
    // done.
    EXPECT_EQ(windows.activated.size(), 1u);
}

// Playing position and commands.

TEST_F(NowPlayingTest, PositionRunsOnOnlyWhilePlayingAndStopsAtAPositiveLength) {
    auto& np = model();
    struct Case {
        bool playing;
        double duration, stored, later, expected;
    };
    const Case cases[] = {
        {false, 200, 30, 100, 30},   // paused: the date does not matter
        {true, 200, 30, 100, 130},   // playing
        {true, 200, 150, 100, 200},  // never past the end
        {true, 0, 30, 1000, 1030},   // no length: no cap
        {true, 200, -5, 2, -3},      // no lower bound
    };
    // The fields are set directly to test the sum alone: stored position plus the time since
    // positionDate, then the cap. So 150 + 100 gives 250 and is cut to 200, while -5 + 2 stays at
    // -3.
    for (const auto& c : cases) {
        np.isPlaying = c.playing;
        np.duration = c.duration;
        np.storedPosition = c.stored;
        np.positionDate = loop.now();
        EXPECT_DOUBLE_EQ(np.position(loop.now() + c.later), c.expected) << c.duration << " " << c.stored;
    }
}

TEST_F(NowPlayingTest, SeekingClampsToTheTrackAndNeedsALength) {
    auto& np = model();
    np.handleSystem(report("One"));
    // Paused, so that the position read back is exactly the one seek() stored.
    np.isPlaying = false;
    // Fractions are held between 0 and 1 before use: 1.7 becomes the full 200 s and -0.2 the
    // start.
    for (auto [fraction, expected] : {std::pair{1.7, 200.0}, {-0.2, 0.0}, {0.5, 100.0}}) {
        np.seek(fraction);
        EXPECT_EQ(np.position(loop.now()), expected);
    }
    EXPECT_EQ(written(), "seek 200.00\nseek 0.00\nseek 100.00\n");
    // Without a length a fraction cannot be turned into seconds, so the position stays at the last
    // seek's 100 and no fourth line is written.
    np.duration = 0;
    np.seek(0.5);
    EXPECT_EQ(np.position(loop.now()), 100);
    EXPECT_EQ(written(), "seek 200.00\nseek 0.00\nseek 100.00\n");
}

TEST_F(NowPlayingTest, WithoutATrackPlayOpensThePlayerAndChangesNothing) {
    auto& np = model();
    np.togglePlayPause();
    // The application is opened by the type of file it handles, so no particular player is named.
    EXPECT_EQ(workspace.defaultsOpened, std::vector<std::string>{"audio/mpeg"});
    // With no track there is no state to flip; it turns true only when a source reports something
    // playing.
    EXPECT_FALSE(np.isPlaying.get());
    np.nextTrack();
    EXPECT_EQ(written(), "");
    EXPECT_TRUE(scripts.scripts().empty());
}

// Whether Play has a player to start is the desktop's answer, asked only by the interactive
// program (the stand-in helper's flag) and never in demo mode.
TEST_F(NowPlayingTest, WhetherPlayCanStartAPlayerFollowsTheDesktopsDefault) {
    auto& np = model();
    // The desktop would now answer no, so the true below can only be the initial value.
    workspace.defaultApplication = std::nullopt;
    np.checkPlayer();
    EXPECT_TRUE(workspace.asked.empty()) << "tests and the picture modes ask nothing";
    EXPECT_TRUE(np.canStartPlayer.get());
    // The flag is static and outlives this test. The last line puts it back, or later tests in the
    // same process would run with it on.
    SystemNowPlaying::setStartsHelper(true);
    np.checkPlayer();
    EXPECT_EQ(workspace.asked, std::vector<std::string>{"audio/mpeg"});
    EXPECT_FALSE(np.canStartPlayer.get());
    workspace.defaultApplication = "org.gnome.Lollypop";
    np.checkPlayer();
    EXPECT_TRUE(np.canStartPlayer.get());
    // The desktop's answer turns to no again below; the value staying true shows that demo mode
    // did not take it.
    np.isDemo = true;
    workspace.defaultApplication = std::nullopt;
    np.checkPlayer();
    EXPECT_TRUE(np.canStartPlayer.get());
    SystemNowPlaying::setStartsHelper(false);
}

// The players' notifications and scripts, which Linux players never use: the fakes stand in.

TEST_F(NowPlayingTest, PlayerNotificationsAreHeardOnlyFromThePlayerAndWhileTheHelperIsSilent) {
    auto& np = model();
    // Music's notification carries no position, so the model has to ask for it by script;
    // Spotify's brings its own.
    scripts.reply(NowPlaying::positionScript(Player::music), 12.5);
    PropertyDictionary playing{{"Player State", "Playing"},
                               {"Name", "Song"},
                               {"Artist", "A"},
                               {"Album", "B"},
                               {"Total Time", int64_t{180000}}};
    // The name and content are right but the sender is another application, and the sender is what
    // counts.
    notify(Player::music, playing, "org.example.Impostor");
    EXPECT_FALSE(np.hasTrack());
    notify(Player::music, playing);
    EXPECT_EQ(np.player.get(), Player::music);
    EXPECT_EQ(np.title.get(), "Song");
    // The players give lengths in milliseconds: 180000 is 180 s.
    EXPECT_EQ(np.duration.get(), 180);
    EXPECT_TRUE(np.isPlaying.get());
    EXPECT_EQ(np.trackKey, "Music|Song|A|B");
    settle();  // the position query, the cover script and Music's AirPlay devices
    EXPECT_EQ(np.storedPosition, 12.5);
    // The scripts are compared in the order sent: cover, position, then the AirPlay devices.
    // Reordering these steps in the model shows up here.
    EXPECT_EQ(scripts.scripts(),
              (std::vector<std::string>{NowPlaying::coverScript(Player::music),
                                        NowPlaying::positionScript(Player::music), NowPlaying::airPlayQueryScript()}));

    // Spotify pausing does not take over from a playing Music; a "Stopped" from it changes nothing.
    PropertyDictionary spotifyPaused{
        {"Player State", "Paused"}, {"Name", "Other"}, {"Duration", int64_t{200000}}, {"Playback Position", 3.5}};
    notify(Player::spotify, spotifyPaused);
    notify(Player::spotify, {{"Player State", "Stopped"}});
    EXPECT_EQ(np.title.get(), "Song");
    // Once Music is paused, Spotify takes over, at its own position.
    notify(Player::music, {{"Player State", "Paused"}, {"Name", "Song"}, {"Artist", "A"}, {"Album", "B"}});
    // The very notification that was ignored above is now accepted; all that changed is that Music
    // no longer plays.
    notify(Player::spotify, spotifyPaused);
    EXPECT_EQ(np.player.get(), Player::spotify);
    EXPECT_EQ(np.duration.get(), 200);
    // Paused, so 50 s later the position is still the one in the notification.
    EXPECT_EQ(np.position(loop.now() + 50), 3.5);
    settle();  // Music's answer about its own track's position does not move Spotify's
    EXPECT_EQ(np.position(loop.now()), 3.5);
    // The current player's "Stopped" clears the model.
    notify(Player::spotify, {{"Player State", "Stopped"}});
    EXPECT_FALSE(np.hasTrack());

    // With the helper in use, notifications are not heard.
    np.handleSystem(report("One"));
    // The same notification made Music the player earlier in this test; the one difference now is
    // the helper's report.
    notify(Player::music, playing);
    EXPECT_EQ(np.title.get(), "One");
}

TEST_F(NowPlayingTest, WhenTheHelperGivesUpThePlayersArePolledAndCommandsBecomeScripts) {
    scripts.reply(NowPlaying::pollScript(Player::music), PropertyArray{});  // stopped
    // A poll answers with title, artist, album, length in milliseconds, position in seconds and
    // state, in this order. Both replies are set before the model is made because it polls at its
    // start.
    scripts.reply(NowPlaying::pollScript(Player::spotify),
                  PropertyArray{"Tune", "Artist", "Album", int64_t{240000}, 61.25, "playing"});
    auto& np = model();
    settle();  // the poll at start
    EXPECT_EQ(np.player.get(), Player::spotify);
    EXPECT_EQ(np.duration.get(), 240);
    EXPECT_TRUE(np.isPlaying.get());
    EXPECT_EQ(np.position(loop.now()), 61.25);

    Update paused = report("One");
    paused.playing = false;
    // A report takes over from the polled player at once, even for a paused track.
    np.handleSystem(paused);
    // Four ends are one short of giving up. The 2 s between them leave time for the helper to be
    // started again, so that the next exit ends a running one.
    for (int i = 0; i < 4; ++i) {  // ends in a row without a report
        fake.exit();
        loop.advance(2);
    }
    EXPECT_TRUE(np.usingSystem);
    // Changed before the fifth end, since giving up is what triggers the poll. The new position
    // and state tell this answer from the one at the start.
    scripts.reply(NowPlaying::pollScript(Player::spotify),
                  PropertyArray{"Tune", "Artist", "Album", int64_t{240000}, 10, "paused"});
    fake.exit();  // the fifth: the client gives up and the model polls once
    EXPECT_FALSE(np.usingSystem);
    settle();
    EXPECT_EQ(np.player.get(), Player::spotify);
    EXPECT_FALSE(np.isPlaying.get());

    // Drops the scripts of the polls, so that only the four commands are compared.
    scripts.clearScripts();
    np.togglePlayPause();
    np.seek(0.5);
    np.nextTrack();
    np.previousTrack();
    settle();
    // The scripts share one serial queue, so they run in the order of the calls. Half of 240 s
    // becomes 120.00.
    EXPECT_EQ(scripts.scripts(), (std::vector<std::string>{
                                     "tell application \"Spotify\" to playpause",
                                     "tell application \"Spotify\" to set player position to 120.00",
                                     "tell application \"Spotify\" to next track",
                                     "tell application \"Spotify\" to previous track",
                                 }));
}

TEST_F(NowPlayingTest, ASpotifyCoverIsDownloadedByTheHelpersRuleAndDroppedWhenTheTrackChanged) {
    // Spotify's script answers with the address of a cover, where Music's gives the picture data
    // itself; hence the extra step through the download queue.
    scripts.reply(NowPlaying::coverScript(Player::spotify), "https://i.example/cover.jpg");
    files["https://i.example/cover.jpg"] = pictureBytes(20, {0x1db954}, true);
    auto& np = model();
    // Artist, album and length are absent, and the track is taken all the same.
    notify(Player::spotify, {{"Player State", "Playing"}, {"Name", "A"}});
    settle();
    EXPECT_EQ(downloads, std::vector<std::string>{"https://i.example/cover.jpg"});
    ASSERT_TRUE(np.artwork.get());
    EXPECT_EQ(np.artwork.get()->width, 20);

    // The download comes back after the next track began: dropped.
    std::promise<void> release;
    // Holds the next download on its own queue until the promise is kept. It is a shared future
    // because the gate may be waited on from a copy, and it must be set before B starts its fetch.
    gate = release.get_future().share();
    notify(Player::spotify, {{"Player State", "Playing"}, {"Name", "B"}});
    np.waitForBackgroundWork();  // the cover script answered (the download waits at the gate)
    // Hands B's address to the model, which then queues the download. Waiting for background work
    // has to come before this: afterwards the download hangs at the gate, and a wait on this
    // thread, which alone can open it, would never end.
    loop.runUntilIdle();
    scripts.forget(NowPlaying::coverScript(Player::spotify));  // C has no cover
    notify(Player::spotify, {{"Player State", "Playing"}, {"Name", "C"}});
    // Opened only now that C is the current track, so B's picture is certain to be late.
    release.set_value();
    settle();
    // One download for A and one for B: B's cover was really fetched and then dropped, not merely
    // left out.
    EXPECT_EQ(downloads.size(), 2u);
    EXPECT_EQ(np.title.get(), "C");
    EXPECT_EQ(np.artwork.get(), nullptr);
}

TEST_F(NowPlayingTest, TheModelsOwnDownloadRefusesAddressesThatAreNotHttps) {
    scripts.reply(NowPlaying::coverScript(Player::spotify), "http://127.0.0.1:9/cover.jpg");
    // Built by hand without a download function, so the model's own one is at work instead of the
    // fixture's.
    NowPlaying np(loop, std::make_unique<SystemNowPlaying>(loop, fake.launcher(), std::nullopt));
    notify(Player::spotify, {{"Player State", "Playing"}, {"Name", "A"}});
    // The work goes from script queue to main thread to download queue and back, so one wait and
    // one run of the loop do not cover it; three rounds do.
    for (int i = 0; i < 3; ++i) {
        np.waitForBackgroundWork();
        loop.runUntilIdle();
    }
    EXPECT_EQ(np.artwork.get(), nullptr);
}

TEST_F(NowPlayingTest, TheOriginalArtworkComesOnlyFromMusicForTheSameTrack) {
    auto& np = model();
    std::vector<std::shared_ptr<const platform::Picture>> got;
    auto take = [&](std::shared_ptr<const platform::Picture> p) { got.push_back(std::move(p)); };
    // The callback must run even when there is nothing to give, with an empty picture; the count
    // of three below relies on it.
    np.originalArtwork(take);  // not Music
    Update u = report("One");
    u.pid = music.pid;
    np.handleSystem(u);
    // The full-size cover has a script of its own, apart from the one used for the shown cover.
    scripts.reply(NowPlaying::rawCoverScript(), asBytes(pictureBytes(40, {0x808080})));
    np.originalArtwork(take);
    settle();
    // The reply is still in place, so an empty result here can only come from the track changing
    // before the answer.
    np.originalArtwork(take);
    u.title = "Two";
    np.handleSystem(u);  // before the answer
    settle();
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[0], nullptr);
    ASSERT_TRUE(got[1]);
    EXPECT_EQ(got[1]->width, 40);
    EXPECT_EQ(got[2], nullptr);
}

TEST_F(NowPlayingTest, TheDemoPathIgnoresEverySource) {
    auto& np = model();
    auto cover = std::make_shared<const platform::Picture>(platform::Picture{1, 1, {0xff3366cc}});
    np.showDemo({"Golden Hour", "Pelko Sessions", 214, 87, cover}, loop.now());
    np.handleSystem(report("One"));
    notify(Player::music, {{"Player State", "Stopped"}});
    EXPECT_EQ(np.title.get(), "Golden Hour");
    // The given picture is shown as it is, not copied or scaled.
    EXPECT_EQ(np.artwork.get(), cover);
    EXPECT_TRUE(np.hasCover.get());
    // White is the initial accent, so any other colour shows that it was taken from the cover.
    EXPECT_NE(np.accent.get(), Color::system(Color::Named::white));
    // The report was turned away before it could switch the model to the helper.
    EXPECT_FALSE(np.usingSystem);
}

// The accent colour.

TEST(NowPlayingAccentTest, TheAverageMadeVivid) {
    auto solid = [](uint32_t argb) { return platform::Picture{4, 4, std::vector<uint32_t>(16, argb)}; };
    struct Case {
        platform::Picture picture;
        std::optional<Color> accent;
    };
    // Brightness has a floor of 0.75: 0x40 is about 0.25 and is raised to it, with the saturation
    // of 1 kept. Greys skip this and get a fixed 0.9.
    const Case cases[] = {
        {solid(0xff808080), Color::sRGB(0.9, 0.9, 0.9)},  // grey: soft white
        {solid(0xffff0000), Color::sRGB(1, 0, 0)},
        {solid(0xff400000), Color::sRGB(0.75, 0, 0)},     // dark: brightened to 0.75
        {solid(0x00000000), Color::sRGB(0.9, 0.9, 0.9)},  // transparent averages to black
        {platform::Picture{}, std::nullopt},
    };
    for (const auto& c : cases) {
        auto accent = NowPlaying::vividAverageColor(c.picture);
        if (c.picture.pixels.empty()) {
            EXPECT_EQ(accent, std::nullopt);
            continue;
        }
        ASSERT_TRUE(accent);
        if (!c.accent) continue;
        EXPECT_NEAR(accent->red, c.accent->red, 1e-9);
        EXPECT_NEAR(accent->green, c.accent->green, 1e-9);
        EXPECT_NEAR(accent->blue, c.accent->blue, 1e-9);
    }
    // 0x80c0ff: hue kept, saturation 0.498 × 1.3, brightness 1.
    auto sky = *NowPlaying::vividAverageColor(solid(0xff80c0ff));
    EXPECT_NEAR(sky.blue, 1, 1e-9);
    // The strongest channel is 255 and the weakest 128, so the saturation is 127 / 255 = 0.498.
    // Times 1.3 it is 0.647, which at full brightness leaves red at about 0.353.
    EXPECT_NEAR(sky.red, 1 - 127.0 / 255 * 1.3, 1e-9);
    // Two stripes average to their middle colour.
    platform::Picture stripes{640, 1, {}};
    for (int x = 0; x < 640; ++x) stripes.pixels.push_back(x < 320 ? 0xffff0000 : 0xff0000ff);
    auto purple = *NowPlaying::vividAverageColor(stripes);
    // Half red and half blue must weigh the same wherever they lie in the picture; the tolerance
    // leaves room for rounding.
    EXPECT_NEAR(purple.red, purple.blue, 0.02);
}

}  // namespace

// MARK: Music's AirPlay devices

TEST_F(NowPlayingTest, MusicsAirPlayDevicesAreAskedForAndReadFromTheReply) {
    auto& np = model();
    // Having no player is not enough: Music must also be among the running applications, or the
    // refresh below would empty the list without asking.
    ASSERT_TRUE(np.usesMusicAirPlay());  // nothing plays and Music runs
    using platform::PropertyArray;
    using platform::PropertyValue;
    // The rows try the reader's rules one by one. A row needs exactly three fields, so Den and the
    // stray text are dropped. A field of the wrong type does not drop its row: the number 3 as a
    // name becomes empty text, and 7 as the selection counts as true.
    scripts.reply(
        NowPlaying::airPlayQueryScript(),
        PropertyValue(PropertyArray{
            PropertyValue(PropertyArray{PropertyValue("My Mac"), PropertyValue("computer"), PropertyValue(true)}),
            PropertyValue(PropertyArray{PropertyValue("Den"), PropertyValue("AirPlay device")}),
            PropertyValue(PropertyArray{PropertyValue(3), PropertyValue("AirPlay device"), PropertyValue(7)}),
            PropertyValue("stray")}));
    np.refreshAirPlayDevices();
    settle();
    EXPECT_EQ(np.airPlayDevices.get(),
              (std::vector<AirPlayDevice>{{"My Mac", "computer", true},
                                          {"", "AirPlay device", true}}));  // two fields: skipped

    scripts.forget(NowPlaying::airPlayQueryScript());  // no reply: the list stays
    np.refreshAirPlayDevices();
    settle();
    EXPECT_EQ(np.airPlayDevices->size(), 2u);

    apps.apps = {player, spotify};  // Music quits: at once, no list
    np.refreshAirPlayDevices();
    // Emptied within the call itself and without a script, so no settle() is needed.
    EXPECT_TRUE(np.airPlayDevices->empty());
}

TEST_F(NowPlayingTest, SelectingADeviceEscapesItsNameAndAsksForTheListAgain) {
    auto& np = model();
    // The name is placed inside a quoted script string, where a bare quote would end it early and
    // a bare backslash would change the next character. The script must carry a backslash before
    // each of them.
    AirPlayDevice odd{"Den \"Big\" \\ One", "AirPlay device", true};
    EXPECT_EQ(
        NowPlaying::airPlaySelectScript(odd, true),
        "tell application \"Music\" to set current AirPlay devices to {AirPlay device \"Den \\\"Big\\\" \\\\ One\"}");
    // Without exclusive the script sets the opposite of the state held in the device passed in, so
    // a selected one is sent false.
    EXPECT_EQ(NowPlaying::airPlaySelectScript(odd, false),
              "tell application \"Music\" to set selected of AirPlay device \"Den \\\"Big\\\" \\\\ One\" to false");
    odd.selected = false;
    EXPECT_TRUE(NowPlaying::airPlaySelectScript(odd, false).ends_with("\\\\ One\" to true"));
    np.selectAirPlayDevice(odd, true);  // a refused script still refreshes
    settle();
    // The list is asked for only after the selection has finished, so it can show the new state.
    EXPECT_EQ(scripts.scripts(),
              (std::vector<std::string>{NowPlaying::airPlaySelectScript(odd, true), NowPlaying::airPlayQueryScript()}));
}

TEST_F(NowPlayingTest, TheListIsAskedForEveryFiveSecondsWhileMusicPlays) {
    auto& np = model();
    // Both values are needed, and the watcher hears each of them: this line alone starts nothing,
    // the next one starts the timer.
    np.player = NowPlaying::Player::music;
    np.isPlaying = true;
    auto asked = [&] {
        auto sent = scripts.scripts();
        return std::count(sent.begin(), sent.end(), NowPlaying::airPlayQueryScript());
    };
    // Ticks fall at 5 and 10 s; starting the timer does not ask by itself, which would make three.
    loop.advance(10.5);
    settle();
    EXPECT_EQ(asked(), 2);
    scripts.clearScripts();
    np.isPlaying = false;
    // Time for four more ticks, had pausing not stopped the timer.
    loop.advance(20);
    settle();
    EXPECT_EQ(asked(), 0);
}

TEST_F(NowPlayingTest, TheRouteSymbolFollowsMusicsSelectedSpeakers) {
    auto& np = model();
    // The list is written directly and counts only because nothing plays and Music runs. The
    // computer is left out of the choice: two speakers remain and give the symbol for several,
    // while the single one further down gives its own.
    np.airPlayDevices = std::vector<AirPlayDevice>{{"My Mac", "computer", true},
                                                   {"Kitchen", "AirPlay device", true},
                                                   {"Den HomePod mini", "AirPlay device", true}};
    EXPECT_EQ(np.airPlaySymbol(), "hifispeaker.2.fill");
    np.airPlayDevices =
        std::vector<AirPlayDevice>{{"My Mac", "computer", true}, {"Den HomePod mini", "AirPlay device", true}};
    EXPECT_EQ(np.airPlaySymbol(), "homepodmini.fill");
    // A forced symbol wins before Music's devices are even looked at.
    np.forcedAirPlaySymbol = "airpodsmax";
    EXPECT_EQ(np.airPlaySymbol(), "airpodsmax");
    np.forcedAirPlaySymbol.reset();
    np.player = NowPlaying::Player::spotify;  // Music's AirPlay is not in play: the output decides
    EXPECT_EQ(np.airPlaySymbol(), std::nullopt);
    // The menu's model is built anew on each call, so it already follows the player set above.
    EXPECT_FALSE(np.airPlayMenuModel().usesMusicAirPlay);
    EXPECT_TRUE(np.airPlayMenuModel().spotifyPlays);
}
