// Fetches the cover picture that a player names by address: a local file is read directly, an
// https address is downloaded by the owner's download (libcurl in the helper, pelko-fetch in the
// program); both stop at a size cap, and every other kind of address is refused.
// The helper's loader downloads on a thread of its own, so the player's commands are answered
// while a slow cover server keeps it waiting. A download's bytes are kept while the address
// stays, since every report asks again; a failed one is tried again on a later request, at most
// once a second for the same address.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/property_value.h"
#include "platform/run_loop.h"

namespace pelko {

namespace platform {
class SerialQueue;
}

class ArtworkLoader {
public:
    static constexpr size_t maxBytes = 16 * 1024 * 1024;
    // The least time between two downloads of an address whose download failed.
    static constexpr double retryAfter = 1;

    // The bytes at an https address, at most `cap` of them; empty when that fails.
    using Download = std::function<platform::Bytes(const std::string& address, size_t cap)>;

    // Without a download, https addresses are refused like any other. load() is called on
    // `loop`'s thread, and onLoaded runs there.
    explicit ArtworkLoader(platform::RunLoop& loop, size_t cap = maxBytes, Download https = {});
    ~ArtworkLoader();  // waits for a download under way; its bytes are dropped
    ArtworkLoader(const ArtworkLoader&) = delete;
    ArtworkLoader& operator=(const ArtworkLoader&) = delete;

    // What the address holds now: a local file's bytes, read afresh, or a finished download's.
    // Empty while the address is being downloaded (a download starts unless one is under way or
    // the last one failed less than retryAfter ago), and when it is refused, cannot be read or
    // holds more than the cap.
    const platform::Bytes& load(const std::string& address);
    bool isDownloading() const { return state_ == State::downloading; }
    // Runs when a download has brought the bytes of the address last asked for.
    std::function<void()> onLoaded;

    // The bytes at the address now, downloading on the calling thread; the same rules.
    static platform::Bytes read(const std::string& address, size_t cap, const Download& https);
    // The path of a local file address (file:///… or file://localhost/…), percent-decoded.
    static std::optional<std::filesystem::path> localPath(std::string_view address);

private:
    enum class State { none, downloading, loaded, failed };
    void finished(uint64_t generation, platform::Bytes bytes);

    platform::RunLoop& loop_;
    size_t cap_;
    Download https_;
    std::string address_;
    State state_ = State::none;
    uint64_t generation_ = 0;  // counts the addresses asked for, so a late download is known
    double failedAt_ = 0;      // uptime
    platform::Bytes bytes_;
    std::unique_ptr<platform::SerialQueue> downloads_;  // made on the first download
    std::shared_ptr<int> life_ = std::make_shared<int>(0);
};

}  // namespace pelko
