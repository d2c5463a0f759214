// Where the stream library reads the now-playing state and sends playback commands: the six
// operations the protocol rests on, behind one interface. The Linux form follows MPRIS players
// on the session bus; tests run a scripted form instead. Every call is made on the library's
// queue, and completions run there too.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/property_value.h"

namespace pelko {

// Keys of the info dictionary, and the kind of value each is used as.
namespace info_key {
inline constexpr const char* title = "kMRMediaRemoteNowPlayingInfoTitle";              // string
inline constexpr const char* artist = "kMRMediaRemoteNowPlayingInfoArtist";            // string
inline constexpr const char* album = "kMRMediaRemoteNowPlayingInfoAlbum";              // string
inline constexpr const char* duration = "kMRMediaRemoteNowPlayingInfoDuration";        // number
inline constexpr const char* elapsed = "kMRMediaRemoteNowPlayingInfoElapsedTime";      // number
inline constexpr const char* rate = "kMRMediaRemoteNowPlayingInfoPlaybackRate";        // number
inline constexpr const char* timestamp = "kMRMediaRemoteNowPlayingInfoTimestamp";      // date
inline constexpr const char* artworkData = "kMRMediaRemoteNowPlayingInfoArtworkData";  // byte data
// The player can bring its own window forward (MPRIS CanRaise); Linux players only.
inline constexpr const char* canRaise = "PelkoCanRaise";  // Boolean
}  // namespace info_key

// The command numbers of sendCommand.
enum class MediaCommand : int32_t { play = 0, pause = 1, toggle = 2, next = 4, previous = 5 };

class NowPlayingSource {
public:
    using Info = platform::PropertyDictionary;

    virtual ~NowPlayingSource() = default;

    virtual void getInfo(std::function<void(std::optional<Info>)> completion) = 0;
    virtual void getPID(std::function<void(int32_t)> completion) = 0;
    virtual void getPlaying(std::function<void(bool)> completion) = 0;
    virtual void sendCommand(MediaCommand command) = 0;
    virtual void setElapsed(double seconds) = 0;
    // Asks the now-playing application to bring its window forward, when it can.
    virtual void raise() {}
    // From now on, onChange runs whenever the info, the playing state or the now-playing
    // application changes.
    virtual void registerForNotifications(std::function<void()> onChange) = 0;
};

}  // namespace pelko
