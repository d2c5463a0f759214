// Reads a film back for tests: what its video track says of itself (codec, profile, size,
// frames, duration, time base) and chosen frames decoded into RGB pixels.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace pelko::testing {

struct FilmFrame {
    double time = 0;  // presentation time, seconds
    int width = 0, height = 0;
    std::vector<uint8_t> rgb;  // width × height × 3, rows top to bottom
    // The pixel as 0xRRGGBB.
    uint32_t pixel(int x, int y) const;
};

struct FilmInfo {
    std::string codec;    // "h264"
    std::string profile;  // "High"
    std::string format;   // the container's names, "mov,mp4,m4a,3gp,3g2,mj2"
    int width = 0, height = 0;
    int frames = 0;           // decoded
    double duration = 0;      // the container's, seconds
    double lastTime = 0;      // presentation time of the last frame
    bool indexFirst = false;  // the index (moov) comes before the media data (mdat)
    std::string pixelFormat, colorSpace;
    std::vector<FilmFrame> grabbed;  // the first frame at or after each asked time, in order
    // Frames whose pictures differ from the one before (by their checksum).
    int changes = 0;
};

// None when the file does not open as a film with a video track.
std::optional<FilmInfo> readFilm(const std::filesystem::path& file, const std::vector<double>& grab = {});

}  // namespace pelko::testing
