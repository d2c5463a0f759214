// The update feed: one JSON object that names the newest version, where its archive lies
// (https only), the archive's size and its Ed25519 signature (base64 of 64 bytes). Versions are
// dotted numbers compared part by part ("1.10" is newer than "1.9").
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pelko {

struct UpdateFeedItem {
    std::string version;    // the display version, as the information file writes it
    std::string url;        // the archive, an https address
    uint64_t size = 0;      // the archive's length in bytes
    std::string signature;  // 64 raw bytes
    bool operator==(const UpdateFeedItem&) const = default;
};

struct UpdateFeedResult {
    std::optional<UpdateFeedItem> item;
    std::string error;  // why there is none, for the log
};

// Reads a feed's text. Anything that is not the object above gives no item and the reason.
UpdateFeedResult parseUpdateFeed(std::string_view text);

// The parts of a dotted version, or none when it is not one ("1.2.3"; at most 8 parts).
std::optional<std::vector<uint32_t>> versionParts(std::string_view version);
// Whether `candidate` is a later version than `current`; false when either is not a version.
bool isNewerVersion(std::string_view candidate, std::string_view current);

// The largest archive the program takes.
inline constexpr uint64_t kMaxUpdateArchiveBytes = 512ull * 1024 * 1024;

}  // namespace pelko
