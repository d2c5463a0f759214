#include "media/now_playing.h"

#include <algorithm>
#include <cstdio>

#include "platform/workspace.h"

namespace pelko {

double NowPlaying::position(Date at) const {
    if (!isPlaying.get()) return storedPosition;
    double p = storedPosition + (at - positionDate);
    return duration.get() > 0 ? std::min(p, duration.get()) : p;
}

void NowPlaying::togglePlayPause() {
    if (!hasTrack()) {
        // FIXME: on Linux, start the user's default player through MPRIS.
        platform::Workspace::shared().openFile("/System/Applications/Music.app");
        return;
    }
    auto now = clock_.now();
    storedPosition = position(now);
    positionDate = now;
    isPlaying = !isPlaying.get();
    if (usingSystem && sendToSystem) sendToSystem("toggle");
    else if (player.get() && command) command("playpause", *player.get());
}

void NowPlaying::seek(double toFraction) {
    if (!hasTrack() || duration.get() <= 0) return;
    double seconds = std::clamp(toFraction, 0.0, 1.0) * duration.get();
    objectWillChange.send();
    storedPosition = seconds;
    positionDate = clock_.now();
    char buf[32];
    std::snprintf(buf, sizeof buf, "%g", seconds);
    if (usingSystem && sendToSystem) sendToSystem(std::string("seek ") + buf);
    else if (player.get() && command) command(std::string("set player position to ") + buf, *player.get());
}

void NowPlaying::skip(const std::string& systemCommand, const std::string& script) {
    if (usingSystem && sendToSystem) sendToSystem(systemCommand);
    else if (player.get() && command) command(script, *player.get());
}

}  // namespace pelko
