/*
 * Turns a feed's text into an item, or the first reason to refuse it, and compares dotted
 * versions. parseUpdateFeed fills the item field by field and hands it out only when the last
 * check has passed, so callers never see a half-read one. Both it and isNewerVersion lean on
 * versionParts for what counts as a version. The functions keep no state between calls.
 */
#include "settings/update_feed.h"

#include <charconv>
#include <nlohmann/json.hpp>

#include "platform/files.h"

namespace pelko {

std::optional<std::vector<uint32_t>> versionParts(std::string_view version) {
    std::vector<uint32_t> parts;
    if (version.empty()) return std::nullopt;
    size_t at = 0;
    while (true) {
        size_t dot = version.find('.', at);
        auto piece = version.substr(at, dot == std::string_view::npos ? std::string_view::npos : dot - at);
        // Nine digits reach 999999999 at most, which fits in 32 bits. The empty test refuses
        // "1..2" and a trailing dot as in "1.".
        if (piece.empty() || piece.size() > 9) return std::nullopt;
        uint32_t value = 0;
        auto [end, ec] = std::from_chars(piece.data(), piece.data() + piece.size(), value);
        // from_chars stops at the first character that is no digit, so "0-beta" reads as 0 and is
        // caught by the end check.
        if (ec != std::errc() || end != piece.data() + piece.size()) return std::nullopt;
        parts.push_back(value);
        if (parts.size() > 8) return std::nullopt;
        if (dot == std::string_view::npos) break;
        at = dot + 1;
    }
    return parts;
}

bool isNewerVersion(std::string_view candidate, std::string_view current) {
    auto a = versionParts(candidate), b = versionParts(current);
    if (!a || !b) return false;
    // Missing parts count as zero: "1.1" and "1.1.0" are the same version.
    size_t n = std::max(a->size(), b->size());
    for (size_t i = 0; i < n; ++i) {
        uint32_t x = i < a->size() ? (*a)[i] : 0, y = i < b->size() ? (*b)[i] : 0;
        if (x != y) return x > y;
    }
    return false;
}

UpdateFeedResult parseUpdateFeed(std::string_view text) {
    auto doc = nlohmann::json::parse(text.begin(), text.end(), nullptr, false);
    if (doc.is_discarded() || !doc.is_object()) return {std::nullopt, "the feed is not a JSON object"};
    auto textOf = [&](const char* key) -> std::optional<std::string> {
        auto it = doc.find(key);
        if (it == doc.end() || !it->is_string()) return std::nullopt;
        return it->get<std::string>();
    };
    UpdateFeedItem item;
    auto version = textOf("version");
    if (!version || !versionParts(*version)) return {std::nullopt, "the feed names no version"};
    item.version = *version;
    auto url = textOf("url");
    if (!url || !url->starts_with("https://") || url->size() <= 8)
        return {std::nullopt, "the archive's address is not https"};
    item.url = *url;
    auto size = doc.find("size");
    // -1 and 10.0 are not unsigned JSON numbers, so get is reached only with a whole number of
    // zero or more.
    if (size == doc.end() || !size->is_number_unsigned() || size->get<uint64_t>() == 0 ||
        size->get<uint64_t>() > kMaxUpdateArchiveBytes)
        return {std::nullopt, "the archive's size is missing or too large"};
    item.size = size->get<uint64_t>();
    auto signature = textOf("signature");
    auto raw = signature ? platform::base64Decode(*signature) : std::nullopt;
    if (!raw || raw->size() != 64) return {std::nullopt, "the signature is not 64 bytes of base64"};
    item.signature = *raw;
    return {item, {}};
}

}  // namespace pelko
