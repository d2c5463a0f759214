// Fetches the cover picture that a player names by address: a local file is read directly, an
// https address is downloaded; both stop at a size cap, and every other kind of address is
// refused. The last download is kept while its address stays, since every report asks again.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "platform/property_value.h"

namespace pelko {

class ArtworkLoader {
public:
    static constexpr size_t maxBytes = 16 * 1024 * 1024;

    explicit ArtworkLoader(size_t cap = maxBytes) : cap_(cap) {}

    // Empty when the address is refused, cannot be read, or holds more than the cap.
    const platform::Bytes& load(const std::string& address);

    // The path of a local file address (file:///… or file://localhost/…), percent-decoded.
    static std::optional<std::filesystem::path> localPath(std::string_view address);

private:
    platform::Bytes fetch(const std::string& address) const;

    size_t cap_;
    std::optional<std::string> lastAddress_;
    platform::Bytes last_;
};

}  // namespace pelko
