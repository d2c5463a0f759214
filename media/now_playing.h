// What is playing: the player, the track, playing or paused, the position.
// The notch view model owns the one instance and relays its changes. Its sources deliver
// through the published values; commands go to the system source when it is in use
// (the helper client sets sendToSystem), else to the player as a script command.
// FIXME: the sources themselves (helper client, player notifications) come with the media issues.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/clock.h"
#include "platform/color.h"
#include "platform/picture.h"
#include "platform/published.h"

namespace pelko {

class NowPlaying : public ObservableObject {
public:
    enum class Player { music, spotify };
    static std::string rawName(Player p) { return p == Player::music ? "Music" : "Spotify"; }
    static std::string bundleID(Player p) { return p == Player::music ? "com.apple.Music" : "com.spotify.client"; }

    explicit NowPlaying(const Clock& clock) : positionDate(clock.now()), clock_(clock) {}

    Published<std::optional<Player>> player{this};
    Published<std::optional<std::string>> appBundleID{this};
    Published<std::string> title{this};
    Published<std::string> artist{this};
    Published<std::string> album{this};
    Published<bool> isPlaying{this, false};
    Published<double> duration{this, 0.0};
    Published<Color> accent{this, Color::system(Color::Named::white)};
    Published<bool> hasCover{this, false};
    Published<std::shared_ptr<const platform::Picture>> artwork{this};

    // While set, the model's sources leave the published track alone (pictures and films).
    bool isDemo = false;
    std::string trackKey;
    // The audio route's symbol shown instead of the measured one; none: the measured one.
    std::optional<std::string> forcedAirPlaySymbol;

    double storedPosition = 0;  // seconds, true at positionDate
    Date positionDate;
    bool usingSystem = false;
    std::function<void(const std::string&)> sendToSystem;
    std::function<void(const std::string& command, Player player)> command;

    bool hasTrack() const { return (player.get() || appBundleID.get()) && !title->empty(); }
    double position(Date at) const;
    void togglePlayPause();
    void seek(double toFraction);
    void previousTrack() { skip("previous", "previous track"); }
    void nextTrack() { skip("next", "next track"); }

    // A cover's accent: its average colour made vivid (greys give soft white); none for no pixels.
    static std::optional<Color> vividAverageColor(const platform::Picture& picture);

private:
    void skip(const std::string& systemCommand, const std::string& script);
    const Clock& clock_;
};

}  // namespace pelko
