// Fetches the cover picture that a player names by address: a local file is read directly, an
// https address is downloaded by the owner's download (libcurl in the helper, pelko-fetch in the
// program); both stop at a size cap, and every other kind of address is refused. The last
// download is kept while its address stays, since every report asks again.
#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/property_value.h"

namespace pelko {

class ArtworkLoader {
public:
    static constexpr size_t maxBytes = 16 * 1024 * 1024;

    // The bytes at an https address, at most `cap` of them; empty when that fails.
    using Download = std::function<platform::Bytes(const std::string& address, size_t cap)>;

    // Without a download, https addresses are refused like any other.
    explicit ArtworkLoader(size_t cap = maxBytes, Download https = {}) : cap_(cap), https_(std::move(https)) {}

    // Empty when the address is refused, cannot be read, or holds more than the cap.
    const platform::Bytes& load(const std::string& address);

    // The path of a local file address (file:///… or file://localhost/…), percent-decoded.
    static std::optional<std::filesystem::path> localPath(std::string_view address);

private:
    platform::Bytes fetch(const std::string& address) const;

    size_t cap_;
    Download https_;
    std::optional<std::string> lastAddress_;
    platform::Bytes last_;
};

}  // namespace pelko
