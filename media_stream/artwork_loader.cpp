#include "media_stream/artwork_loader.h"

#include <fstream>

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

const Bytes& ArtworkLoader::load(const std::string& address) {
    // Players often write each cover into the same local file, so that is read afresh; a
    // download is kept for as long as the address stays.
    if (lastAddress_ != address || localPath(address)) {
        last_ = fetch(address);
        lastAddress_ = address;
    }
    return last_;
}

Bytes ArtworkLoader::fetch(const std::string& address) const {
    if (auto path = localPath(address)) {
        std::error_code ec;
        if (!fs::is_regular_file(*path, ec)) return {};
        auto size = fs::file_size(*path, ec);
        if (ec || size > cap_) return {};
        std::ifstream in(*path, std::ios::binary);
        Bytes bytes(size);
        if (!in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(size))) return {};
        return bytes;
    }
    if (!address.starts_with("https://") || !https_) return {};
    Bytes bytes = https_(address, cap_);
    if (bytes.size() > cap_) return {};
    return bytes;
}

}  // namespace pelko
