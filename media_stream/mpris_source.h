// The Linux now-playing source: media players that speak MPRIS on the session bus. The player
// that most recently started playing is the now-playing one. Its metadata, position and rate
// make the info, its art address the artwork, and commands go to its Player interface.
// Signals count only when they come from the connection that owns a player's name.
#pragma once

#include <map>
#include <memory>
#include <string>

#include "media_stream/artwork_loader.h"
#include "media_stream/now_playing_source.h"
#include "platform/run_loop.h"

namespace sdbus {
class IConnection;
class IProxy;
class Message;
class Variant;
}  // namespace sdbus

namespace pelko {

class MprisSource final : public NowPlayingSource {
public:
    // Connects to the session bus and finds the players on it, serving the bus on `queue`
    // (the calling thread's loop); covers at https addresses come through `https`. None when
    // there is no session bus.
    static std::unique_ptr<MprisSource> connect(platform::RunLoop& queue, ArtworkLoader::Download https = {});
    // Called once the bus connection has failed for good; the source then has no players.
    std::function<void()> onLost;
    ~MprisSource() override;

    // What a player's Player properties say: its playing state (PlaybackStatus, else the one
    // given), the stream's info for them without the artwork, and the cover's address.
    struct Reading {
        bool playing = false;
        Info info;
        std::string artUrl;
    };
    static Reading read(const std::map<std::string, sdbus::Variant>& properties, bool playing, Date now);
    // The relative Seek that moves a player at positionMicros to targetMicros.
    static int64_t seekOffset(int64_t targetMicros, double positionMicros);

    void getInfo(std::function<void(std::optional<Info>)> completion) override;
    void getPID(std::function<void(int32_t)> completion) override;
    void getPlaying(std::function<void(bool)> completion) override;
    void sendCommand(MediaCommand command) override;
    void setElapsed(double seconds) override;
    void raise() override;
    void registerForNotifications(std::function<void()> onChange) override { onChange_ = std::move(onChange); }

private:
    struct Player {
        std::string owner;  // the unique name of the connection that owns the player's name
        std::unique_ptr<sdbus::IProxy> proxy;
        bool playing = false;
        bool canRaise = false;     // read once: players do not change their minds about it
        uint64_t lastPlaying = 0;  // when it last started playing, in order of events; 0: never seen
    };

    MprisSource(platform::RunLoop& queue, std::unique_ptr<sdbus::IConnection> bus, ArtworkLoader::Download https);
    void start();
    void track(const std::string& name, const std::string& owner);
    void ownerChanged(sdbus::Message& signal);
    void propertiesChanged(sdbus::Message& signal);
    void seeked(sdbus::Message& signal);
    void setPlaying(Player& player, bool playing);
    Player* current();
    void changed() {
        if (onChange_) onChange_();
    }
    // Handles what the bus connection has read; after a call of ours it may hold signals
    // that no longer show on the socket.
    void pump();
    void pumpSoon();

    platform::RunLoop& queue_;
    std::unique_ptr<sdbus::IConnection> bus_;
    std::unique_ptr<sdbus::IProxy> busDaemon_;
    std::map<std::string, Player> players_;  // by well-known name
    uint64_t events_ = 0;
    std::vector<std::unique_ptr<void, std::function<void(void*)>>> matches_;
    platform::Cancellable busWatch_;
    bool pumpPosted_ = false;
    ArtworkLoader artwork_;
    std::function<void()> onChange_;
};

}  // namespace pelko
