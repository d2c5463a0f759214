/*
 * Checks and repairs UTF-8, turns Latin-1 into it, and does small ASCII text work. The check and
 * the repair both step through the text with sequenceLength, so they agree on what is well formed.
 */
#include "platform/utf8.h"

#include <cctype>
#include <cstdint>

namespace pelko::platform {

namespace {

// The length of the well-formed sequence at the start of s, or 0.
size_t sequenceLength(std::string_view s) {
    // Has no bounds check, so s must not be empty; cont below checks the later positions.
    auto b = [&](size_t i) { return static_cast<unsigned char>(s[i]); };
    unsigned char c = b(0);
    if (c < 0x80) return 1;
    auto cont = [&](size_t i) { return i < s.size() && (b(i) & 0xC0) == 0x80; };
    // Leads 0xC0 and 0xC1 could only start overlong forms, so they fall through to the final 0, as
    // stray continuation bytes do.
    if (c >= 0xC2 && c <= 0xDF) return cont(1) ? 2 : 0;
    if (c >= 0xE0 && c <= 0xEF) {
        if (!cont(1) || !cont(2)) return 0;
        if (c == 0xE0 && b(1) < 0xA0) return 0;  // overlong
        if (c == 0xED && b(1) > 0x9F) return 0;  // surrogates
        return 3;
    }
    if (c >= 0xF0 && c <= 0xF4) {
        if (!cont(1) || !cont(2) || !cont(3)) return 0;
        if (c == 0xF0 && b(1) < 0x90) return 0;  // overlong
        if (c == 0xF4 && b(1) > 0x8F) return 0;  // past U+10FFFF
        return 4;
    }
    return 0;
}

}  // namespace

bool isValidUTF8(std::string_view bytes) {
    for (size_t i = 0; i < bytes.size();) {
        // Plain ASCII runs are the common case.
        if (static_cast<unsigned char>(bytes[i]) < 0x80) {
            ++i;
            continue;
        }
        size_t n = sequenceLength(bytes.substr(i));
        if (n == 0) return false;
        i += n;
    }
    return true;
}

std::string repairedUTF8(std::string_view bytes) {
    if (isValidUTF8(bytes)) return std::string(bytes);
    std::string out;
    // A replacement takes three bytes for one, so the spare 16 cover eight bad bytes before the
    // string has to grow.
    out.reserve(bytes.size() + 16);
    for (size_t i = 0; i < bytes.size();) {
        size_t n = sequenceLength(bytes.substr(i));
        if (n == 0) {
            out += "\xEF\xBF\xBD";
            // Moves on by one byte only, so that a good character after a broken one is kept: E2
            // 82 41 gives two replacements and then 'A'.
            ++i;
            continue;
        }
        out.append(bytes.substr(i, n));
        i += n;
    }
    return out;
}

std::string utf8FromLatin1(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (unsigned char c : bytes) {
        if (c < 0x80) {
            out += char(c);
        } else {
            // The top two bits go into the lead byte and the low six into the second: 0xE9 becomes
            // C3 A9.
            out += char(0xC0 | (c >> 6));
            out += char(0x80 | (c & 0x3F));
        }
    }
    return out;
}

std::string asciiLowercased(std::string_view text) {
    std::string out(text);
    // A plain range test, unlike std::tolower, does not depend on the locale.
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return out;
}

std::string trimmed(std::string_view text) {
    auto isSpace = [](unsigned char c) { return std::isspace(c) != 0; };
    while (!text.empty() && isSpace(text.front())) text.remove_prefix(1);
    while (!text.empty() && isSpace(text.back())) text.remove_suffix(1);
    return std::string(text);
}

}  // namespace pelko::platform
