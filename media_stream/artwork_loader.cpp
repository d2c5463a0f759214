/*
 * Turns an address into picture bytes in one of two ways: a local file is read on the calling
 * thread at each load(), and an https address is fetched on a serial queue that passes its result
 * back to the loop. load() does not wait for a download; finished() stores the bytes later and
 * announces them through onLoaded. A changed address clears the bytes and raises generation_, by
 * which finished() tells a late result from a current one. Both ways go through the static read(),
 * which applies the cap.
 */
#include "media_stream/artwork_loader.h"

#include <fstream>

#include "platform/serial_queue.h"

namespace pelko {

namespace fs = std::filesystem;
using platform::Bytes;

std::optional<fs::path> ArtworkLoader::localPath(std::string_view address) {
    std::string_view rest;
    for (std::string_view prefix : {"file://localhost/", "file:///"}) {
        if (address.starts_with(prefix)) {
            rest = address.substr(prefix.size() - 1);
            break;
        }
    }
    if (rest.empty()) return std::nullopt;
    std::string path;
    for (size_t i = 0; i < rest.size(); ++i) {
        if (rest[i] == '?' || rest[i] == '#') break;
        if (rest[i] == '%') {
            int value = 0;
            for (size_t k = 1; k <= 2; ++k) {
                // Past the end this yields NUL, which is no hex digit, so a cut-off escape such as
                // "%2" refuses the address.
                char c = i + k < rest.size() ? rest[i + k] : '\0';
                int d = (c >= '0' && c <= '9') ? c - '0' : (c >= 'a' && c <= 'f') ? c - 'a' + 10
                        : (c >= 'A' && c <= 'F') ? c - 'A' + 10 : -1;
                if (d < 0) return std::nullopt;
                value = value * 16 + d;
            }
            if (value == 0) return std::nullopt;
            path += static_cast<char>(value);
            i += 2;
        } else {
            path += rest[i];
        }
    }
    return fs::path(path);
}

ArtworkLoader::ArtworkLoader(platform::RunLoop& loop, size_t cap, Download https)
    : loop_(loop), cap_(cap), https_(std::move(https)) {}

ArtworkLoader::~ArtworkLoader() {
    life_.reset();       // a result still on its way finds the loader gone
    downloads_.reset();  // and the download under way is waited for
}

const Bytes& ArtworkLoader::load(const std::string& address) {
    if (address != address_) {
        address_ = address;
        state_ = State::none;
        bytes_.clear();
        // Going from one address to another and back also counts twice, so the first download's
        // result is dropped even though its address matches again.
        ++generation_;
    }
    // Players often write each cover into the same local file, so that is read afresh.
    if (localPath(address)) {
        bytes_ = read(address, cap_, {});
        return bytes_;
    }
    if (!address.starts_with("https://") || !https_) return bytes_;
    if (state_ == State::loaded || state_ == State::downloading) return bytes_;
    if (state_ == State::failed && loop_.uptime() - failedAt_ < retryAfter) return bytes_;
    state_ = State::downloading;
    if (!downloads_) downloads_ = std::make_unique<platform::SerialQueue>("pelko.artwork");
    std::weak_ptr<int> alive = life_;
    // The job takes copies and touches no member; this is used only back on the loop, after the
    // life_ check.
    downloads_->async([address, cap = cap_, https = https_] { return read(address, cap, https); }, loop_,
                      [this, alive, generation = generation_](Bytes bytes) {
                          if (!alive.expired()) finished(generation, std::move(bytes));
                      });
    return bytes_;
}

void ArtworkLoader::finished(uint64_t generation, Bytes bytes) {
    if (generation != generation_) return;  // another address was asked for meanwhile
    if (bytes.empty()) {
        state_ = State::failed;
        failedAt_ = loop_.uptime();
        return;
    }
    // State and bytes are set before the callback, so onLoaded may call load() and get the
    // picture.
    state_ = State::loaded;
    bytes_ = std::move(bytes);
    if (onLoaded) onLoaded();
}

Bytes ArtworkLoader::read(const std::string& address, size_t cap, const Download& https) {
    if (auto path = localPath(address)) {
        std::error_code ec;
        if (!fs::is_regular_file(*path, ec)) return {};
        auto size = fs::file_size(*path, ec);
        if (ec || size > cap) return {};
        std::ifstream in(*path, std::ios::binary);
        Bytes bytes(size);
        // A file that shrank since its size was taken fails here and gives nothing.
        if (!in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(size))) return {};
        return bytes;
    }
    if (!address.starts_with("https://") || !https) return {};
    Bytes bytes = https(address, cap);
    if (bytes.size() > cap) return {};
    return bytes;
}

}  // namespace pelko
