// The update feed, which comes over the network: any text gives an item or a reason, and an
// item always has a version, an https address, a sane size and a 64-byte signature.
#include <cstdlib>
#include <string_view>

#include "settings/update_feed.h"

using namespace pelko;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    auto result = parseUpdateFeed(text);
    if (result.item) {
        const auto& item = *result.item;
        if (!versionParts(item.version) || !item.url.starts_with("https://") || item.signature.size() != 64 ||
            item.size == 0 || item.size > kMaxUpdateArchiveBytes)
            std::abort();
        (void)isNewerVersion(item.version, "1.0");
    } else if (result.error.empty()) {
        std::abort();
    }
    (void)isNewerVersion(text, text);
    return 0;
}
