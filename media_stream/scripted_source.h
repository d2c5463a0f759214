// A now-playing source that plays a script instead of asking the system: a list of tracks, the
// player's process id and whether it plays. Commands act on it as a player would (toggle flips
// the playing state, next and previous move along the tracks, a seek sets the elapsed time) and
// each one announces a change.
//
// Test seam: the helper uses it instead of the session bus when PELKO_MEDIA_SCRIPT names a
// script file. Only tests set that variable. A script is JSON:
//   {"pid": 42, "playing": true, "tracks": [{"title": "A", "artwork": {"bytes": "<base64>"}}, null]}
// Track keys are the report's names (title, artist, album, duration, elapsed, rate, timestamp,
// artwork, canRaise); {"date": seconds} is a date and {"bytes": base64} byte data; any other JSON value
// keeps its own kind, so a test can hand over values of the wrong kind. null is a track
// without info.
#pragma once

#include <filesystem>
#include <optional>
#include <vector>

#include "media_stream/now_playing_source.h"

namespace pelko {

class ScriptedSource final : public NowPlayingSource {
public:
    static constexpr const char* scriptVariable = "PELKO_MEDIA_SCRIPT";

    struct Script {
        int32_t pid = 0;
        bool playing = false;
        std::vector<std::optional<Info>> tracks;
    };

    explicit ScriptedSource(Script script) : script_(std::move(script)) {}
    // None when the file cannot be read or is not a script.
    static std::optional<Script> load(const std::filesystem::path& file);

    void getInfo(std::function<void(std::optional<Info>)> completion) override;
    void getPID(std::function<void(int32_t)> completion) override { completion(script_.pid); }
    void getPlaying(std::function<void(bool)> completion) override { completion(script_.playing); }
    void sendCommand(MediaCommand command) override;
    void setElapsed(double seconds) override;
    void registerForNotifications(std::function<void()> onChange) override { onChange_ = std::move(onChange); }

private:
    void changed() {
        if (onChange_) onChange_();
    }

    Script script_;
    size_t track_ = 0;
    std::function<void()> onChange_;
};

}  // namespace pelko
