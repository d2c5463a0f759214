/*
 * Reads product values from the information file and builds addresses from them. Product::string
 * fetches and trims a value; page and openSupport build on it and let an address through only
 * after parsesAsURL accepts it. Unusable values come out as nullopt or as no action, not as an
 * error.
 */
#include "core/product.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <cctype>
#include <nlohmann/json.hpp>

#include "platform/bundle.h"
#include "platform/url_text.h"
#include "platform/workspace.h"

namespace pelko {

namespace {

// Spaces, tabs and the other space separators; line breaks stay.
bool isTrimmed(UChar32 c) {
    // The tab needs its own test because Unicode classes it as a control character, like the line
    // breaks that must stay.
    return c == '\t' || u_charType(c) == U_SPACE_SEPARATOR;
}

std::string trimSpaces(const std::string& text) {
    const auto* s = reinterpret_cast<const uint8_t*>(text.data());
    int32_t length = int32_t(text.size());
    int32_t start = 0;
    while (start < length) {
        int32_t next = start;
        UChar32 c;
        U8_NEXT(s, next, length, c);
        // A negative c marks malformed UTF-8; trimming stops there and the bytes are kept.
        if (c < 0 || !isTrimmed(c)) break;
        start = next;
    }
    int32_t end = length;
    while (end > start) {
        int32_t previous = end;
        UChar32 c;
        U8_PREV(s, start, previous, c);
        if (c < 0 || !isTrimmed(c)) break;
        end = previous;
    }
    return text.substr(size_t(start), size_t(end - start));
}

}  // namespace

std::optional<std::string> Product::string(const std::string& key) {
    auto info = platform::Bundle::info();
    auto it = info.find(key);
    if (it == info.end() || !it->is_string()) return std::nullopt;
    auto text = trimSpaces(it->get<std::string>());
    if (text.empty()) return std::nullopt;
    return text;
}

bool parsesAsURL(const std::string& text) {
    auto colon = text.find(':');
    // The scheme needs at least one character and must start with a letter.
    if (colon == std::string::npos || colon == 0 || !std::isalpha(static_cast<unsigned char>(text[0]))) return false;
    for (size_t i = 0; i < colon; ++i) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        if (!std::isalnum(c) && c != '+' && c != '-' && c != '.') return false;
    }
    for (unsigned char c : text) {
        // Spaces, control characters and all bytes beyond ASCII must already be percent-encoded.
        if (c <= ' ' || c >= 0x7f) return false;
        if (std::string_view("<>\"{}|\\^`").find(char(c)) != std::string_view::npos) return false;
    }
    return true;
}

std::optional<std::string> Product::page(const std::string& path) {
    auto site = string("PelkoSiteURL");
    if (!site || !parsesAsURL(*site)) return std::nullopt;
    // The component goes before any query or fragment, escaped as one path component.
    auto tailAt = site->find_first_of("?#");
    std::string base = site->substr(0, tailAt);
    std::string tail = tailAt == std::string::npos ? "" : site->substr(tailAt);
    if (base.empty() || base.back() != '/') base += '/';
    return base + percentEncoded(path, "!$&'()*+,;=:@") + tail;
}

void Product::openSupport() {
    auto& workspace = platform::Workspace::shared();
    if (auto address = string("PelkoSupportEmail")) {
        std::string version = string("CFBundleShortVersionString").value_or("\u2013");
        // Only @ stays unescaped, so a ? or & in the address cannot start or extend the query.
        std::string mail = "mailto:" + percentEncoded(*address, "@") + "?subject=Pelko%20" + percentEncoded(version);
        if (parsesAsURL(mail)) {
            workspace.openURL(mail);
            return;
        }
    }
    if (auto site = string("PelkoSiteURL"); site && parsesAsURL(*site)) workspace.openURL(*site);
}

}  // namespace pelko
