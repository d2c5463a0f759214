#include "media/now_playing.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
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

namespace pelko {

std::optional<Color> NowPlaying::vividAverageColor(const platform::Picture& picture) {
    if (picture.pixels.empty()) return std::nullopt;
    double r = 0, g = 0, b = 0, a = 0;
    for (uint32_t p : picture.pixels) {  // premultiplied, so the sums weigh by coverage
        a += (p >> 24) / 255.0;
        r += ((p >> 16) & 0xff) / 255.0;
        g += ((p >> 8) & 0xff) / 255.0;
        b += (p & 0xff) / 255.0;
    }
    if (a <= 0) return std::nullopt;
    r /= a, g /= a, b /= a;
    double hi = std::max({r, g, b}), lo = std::min({r, g, b});
    double saturation = hi > 0 ? (hi - lo) / hi : 0;
    if (saturation < 0.12) return Color::sRGB(0.9, 0.9, 0.9);
    double hue = 0;  // in sixths of the circle
    if (hi == r) hue = (g - b) / (hi - lo);
    else if (hi == g) hue = 2 + (b - r) / (hi - lo);
    else hue = 4 + (r - g) / (hi - lo);
    if (hue < 0) hue += 6;
    double s = std::min(saturation * 1.3, 1.0), v = std::max(hi, 0.75);
    auto channel = [&](double n) {
        double k = std::fmod(n + hue, 6.0);
        return v - v * s * std::max(0.0, std::min({k, 4 - k, 1.0}));
    };
    return Color::sRGB(channel(5), channel(3), channel(1));
}

}  // namespace pelko
