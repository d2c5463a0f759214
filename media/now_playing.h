// What is playing: the player, the track, playing or paused, the position, the cover and an
// accent colour taken from it. One instance, owned by the notch view model, which relays its
// changes. Three sources feed it: the now-playing helper (any MPRIS player on Linux), the
// players' own notifications and scripts sent to the two scriptable players. As soon as one
// helper report has been applied the helper wins and commands go to it; only when it gives
// up does the model go back to notifications and scripts. Linux players take no scripts and
// post no such notifications, so those two branches only ever hear the tests' fakes.
// Main thread only; scripts and downloads run on queues of their own and hand back here.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "media/air_play_menu.h"
#include "media/system_now_playing.h"
#include "platform/color.h"
#include "platform/picture.h"
#include "platform/property_value.h"
#include "platform/published.h"
#include "platform/run_loop.h"
#include "platform/serial_queue.h"

namespace pelko {

class NowPlaying : public ObservableObject {
public:
    enum class Player { music, spotify };
    static std::string rawName(Player p) { return p == Player::music ? "Music" : "Spotify"; }
    static std::string bundleID(Player p) { return p == Player::music ? "com.apple.Music" : "com.spotify.client"; }
    // The scriptable player with that identifier; none for any other text or none.
    static std::optional<Player> playerWithBundleID(const std::optional<std::string>& bundleID);

    // Fetches a cover address as the helper does (https or a local file, with its size cap);
    // empty when refused or failed. Runs on a background queue.
    using Download = std::function<platform::Bytes(const std::string& address)>;

    explicit NowPlaying(platform::RunLoop& loop);
    // With a helper client of the caller's (the tests' stand-ins) and a cover download.
    NowPlaying(platform::RunLoop& loop, std::unique_ptr<SystemNowPlaying> system, Download download = {});
    ~NowPlaying() override;

    Published<std::optional<Player>> player{this};
    Published<std::optional<std::string>> appBundleID{this};
    Published<std::string> title{this};
    Published<std::string> artist{this};
    Published<std::string> album{this};
    Published<bool> isPlaying{this, false};
    Published<double> duration{this, 0.0};
    Published<std::shared_ptr<const platform::Picture>> artwork{this};
    Published<Color> accent{this, white()};
    Published<bool> hasCover{this, false};

    double storedPosition = 0;  // seconds, true at positionDate
    Date positionDate;
    std::string trackKey;
    // While set, the model's sources leave the published track alone (pictures, films, self-test).
    bool isDemo = false;
    bool usingSystem = false;
    // The audio route's symbol shown instead of the measured one; none: the measured one.
    std::optional<std::string> forcedAirPlaySymbol;

    SystemNowPlaying& system() { return *system_; }

    bool hasTrack() const { return (player.get() || appBundleID.get()) && !title->empty(); }
    // The position at a date: while playing it runs on from positionDate, capped at a
    // positive duration (no lower bound).
    double position(Date at) const;
    void refreshPosition();
    void seek(double toFraction);
    void togglePlayPause();
    // Whether Play with nothing playing has a music player to start: the desktop's default
    // application for MP3s. Asked of the desktop by checkPlayer(), which the interactive program
    // alone does (at start and whenever the notch opens with nothing playing); true until asked.
    Published<bool> canStartPlayer{this, true};
    void checkPlayer();
    // Neither changes the model: the next track arrives through the sources.
    void previousTrack();
    void nextTrack();
    // Brings the playing application forward: the helper asks an MPRIS player that can raise
    // itself, else its window is activated; nothing when neither is known.
    void activatePlayer();
    // Runs the one-line command for the player on the script queue; the reply is ignored.
    void command(const std::string& text, Player player);
    // The full-size cover of a Music track, asked of Music itself; none otherwise, or when the
    // track changed meanwhile. `done` runs on the main thread.
    void originalArtwork(std::function<void(std::shared_ptr<const platform::Picture>)> done);
    // Music's AirPlay: its available devices while Music's AirPlay is in play (asked again every
    // 5 s while Music plays), their selection, and the symbol of the sound's route.
    using AirPlayDevice = ::pelko::AirPlayDevice;
    Published<std::vector<AirPlayDevice>> airPlayDevices{this};
    // Music is the player, or nothing plays, and Music runs.
    bool usesMusicAirPlay() const;
    void refreshAirPlayDevices();
    void selectAirPlayDevice(const AirPlayDevice& device, bool exclusive);
    std::optional<std::string> airPlaySymbol();
    // What the outputs menu shows of this model.
    AirPlayMenu::Model airPlayMenuModel();
    static std::string airPlayQueryScript();
    static std::string airPlaySelectScript(const AirPlayDevice& device, bool exclusive);
    static std::vector<AirPlayDevice> airPlayDevicesIn(const platform::PropertyValue& reply);

    void handleSystem(const SystemNowPlaying::Update& update);

    // The demo path of the pictures and films: the sources are ignored from now on and the
    // model shows this track, its accent taken from the cover as a real one would be.
    struct DemoTrack {
        std::string title, artist;
        double duration = 0, position = 0;
        std::shared_ptr<const platform::Picture> artwork;
    };
    void showDemo(const DemoTrack& track, Date now);

    // A cover's accent: its average colour made vivid (greys give soft white); none for no pixels.
    static std::optional<Color> vividAverageColor(const platform::Picture& picture);
    // The scripts this model sends, as the players' scripting expects them.
    static std::string pollScript(Player player);
    static std::string positionScript(Player player);
    static std::string coverScript(Player player);
    static std::string rawCoverScript();
    static std::string commandScript(const std::string& text, Player player);
    // The player notifications' names.
    static constexpr const char* musicNotification = "com.apple.Music.playerInfo";
    static constexpr const char* spotifyNotification = "com.spotify.client.PlaybackStateChanged";
    // Delays of the helper's "refresh" while a new track has no cover.
    static constexpr double lookAgainDelays[3] = {0.8, 2.5, 6};

    // Waits for the scripts and downloads queued so far (tests).
    void waitForBackgroundWork();

private:
    static constexpr Color white() { return Color::system(Color::Named::white); }

    void start();
    void handle(const platform::PropertyDictionary& info, Player from);
    void pollRunningPlayers();
    void applyPoll(Player from, const std::optional<platform::PropertyValue>& reply);
    void clear();
    void fetchArtwork(Player p, const std::string& key);
    void setArtwork(std::shared_ptr<const platform::Picture> image, const std::string& key, bool isCover);
    void lookAgainForArtwork(const std::string& key);
    void runScript(std::string source, std::function<void(std::optional<platform::PropertyValue>)> completion);
    // The player took a new track: key, cover reset and fetch, as notifications and polls share.
    void takeTrack(Player from, const std::string& name, const std::string& artistName, const std::string& albumName);
    void freezePosition();
    void applicationTerminated(const std::optional<std::string>& bundleID);
    void watchTermination(const std::optional<platform::RunningApp>& app);
    void announce() { objectWillChange.send(); }
    void watchAirPlay();
    void setAirPlayPolling(bool on);

    platform::RunLoop& loop_;
    std::unique_ptr<SystemNowPlaying> system_;
    Download download_;
    std::unique_ptr<platform::SerialQueue> scriptQueue_, downloadQueue_;  // made on first use
    std::optional<platform::RunningApp> app_;                             // the helper's now-playing application
    int reportedPid_ = 0;  // the process the helper named, which may differ from app_'s
    bool canRaise_ = false;
    SubscriptionBag bag_;
    platform::Cancellable airPlayPoll_;
    Subscription terminationWatch_;
    std::shared_ptr<int> life_ = std::make_shared<int>(0);  // weak handles check it
};

}  // namespace pelko
