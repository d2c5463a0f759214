/*
 * Converts between paths and file: addresses, reads the scheme and host of an address, and picks
 * links out of running text. The code works byte by byte on string views, and the functions share
 * no changing state. detectLinks cuts the text into tokens, strips the prose around each with
 * trimProse, and asks looksLikeWebAddress about those that hold no scheme mark. fileURL and
 * pathFromFileURL undo each other for absolute paths without a NUL.
 */
#include "platform/url_text.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>

namespace pelko::platform {

namespace {

// Takes an unsigned char because std::isalnum is undefined for the negative values a plain char
// above 0x7F can have.
bool isSchemeChar(unsigned char c) {
    return std::isalnum(c) || c == '+' || c == '-' || c == '.';
}

// Characters that cannot be part of an address written in text.
bool endsToken(unsigned char c) {
    // Counting bytes from 0x80 up as separators lets typographic quotes and dashes in UTF-8 end an
    // address; a raw accented letter ends it too.
    return std::isspace(c) || c == '<' || c == '>' || c == '"' || c >= 0x80 || c < 0x20;
}

// Trims what surrounds an address in prose: opening brackets and quotes before it, closing
// punctuation after it (a closing bracket only when the address opened none).
std::string_view trimProse(std::string_view token) {
    // Openers go first, so that in "(b.example)" the closing bracket is left without a partner and
    // the loop below drops it as well.
    while (!token.empty() && std::string_view("([{'*").find(token.front()) != std::string_view::npos)
        token.remove_prefix(1);
    // Punctuation and brackets can alternate, so one character goes per pass: "b.example/path),"
    // loses the comma, then the bracket.
    while (!token.empty()) {
        char last = token.back();
        if (std::string_view(".,;:!?'*").find(last) != std::string_view::npos) {
            token.remove_suffix(1);
            continue;
        }
        auto closes = [&](char open, char close) {
            if (last != close) return false;
            size_t opened = 0, closed = 0;
            for (char c : token) opened += c == open, closed += c == close;
            return closed > opened;
        };
        if (closes('(', ')') || closes('[', ']') || closes('{', '}')) {
            token.remove_suffix(1);
            continue;
        }
        break;
    }
    return token;
}

// "host.tld" with an optional port and path: a web address written without a scheme.
bool looksLikeWebAddress(std::string_view token) {
    size_t hostEnd = token.find_first_of(":/?#");
    std::string_view host = token.substr(0, hostEnd);
    if (host.empty() || host.find('@') != std::string_view::npos) return false;
    if (hostEnd != std::string_view::npos &&
        token.substr(0, token.find_first_of("/?#")).find('@') != std::string_view::npos)
        return false;
    size_t labels = 0;
    std::string_view last;
    // Takes one label per pass. An empty label, as in "a..b", or one with a hyphen at either end
    // refuses the whole token.
    for (size_t from = 0;;) {
        size_t dot = host.find('.', from);
        std::string_view label = host.substr(from, dot == std::string_view::npos ? std::string_view::npos : dot - from);
        if (label.empty() || label.front() == '-' || label.back() == '-') return false;
        for (unsigned char c : label)
            if (!std::isalnum(c) && c != '-') return false;
        ++labels;
        last = label;
        if (dot == std::string_view::npos) break;
        from = dot + 1;
    }
    // The last label must be two or more letters, which keeps out "e.g" (one letter), "3.5" and
    // dotted number addresses.
    if (labels < 2 || last.size() < 2) return false;
    for (unsigned char c : last)
        if (!std::isalpha(c)) return false;
    if (hostEnd != std::string_view::npos && token[hostEnd] == ':') {
        size_t portEnd = token.find_first_of("/?#", hostEnd);
        std::string_view port = token.substr(
            hostEnd + 1, portEnd == std::string_view::npos ? std::string_view::npos : portEnd - hostEnd - 1);
        // Reached by "host.example:/x", where the colon is followed straight by the path.
        if (port.empty()) return false;
        for (unsigned char c : port)
            if (!std::isdigit(c)) return false;
    }
    return true;
}

}  // namespace

bool isUnreserved(unsigned char c) {
    return std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~';
}

// Escapes bytes, not characters, so a two-byte UTF-8 letter becomes two escapes. A '%' is escaped
// as well unless `keep` names it, so text that is already escaped is escaped again: "%20" becomes
// "%2520".
std::string percentEncoded(std::string_view text, std::string_view keep) {
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (unsigned char c : text) {
        if (isUnreserved(c) || keep.find(char(c)) != std::string_view::npos) {
            out += char(c);
        } else {
            out += '%';
            // High half first: a space, 0x20, gives '2' and '0'. The unsigned loop variable keeps
            // both indexes within 0 to 15.
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

std::string fileURL(const std::string& absolutePath) {
    return "file://" + percentEncoded(absolutePath, "/");
}

std::optional<std::string> pathFromFileURL(std::string_view url) {
    // The length test has to come first, since std::equal reads five characters. Only the address
    // is lower-cased; the pattern already is.
    if (url.size() < 5 || !std::equal(url.begin(), url.begin() + 5, "file:", [](char a, char b) {
            return std::tolower(static_cast<unsigned char>(a)) == b;
        }))
        return std::nullopt;
    std::string_view rest = url.substr(5);
    // "file:/tmp/x", with no host part, skips this block and goes on as a path.
    if (rest.substr(0, 2) == "//") {
        rest.remove_prefix(2);
        size_t slash = rest.find('/');
        if (slash == std::string_view::npos) return std::nullopt;
        std::string_view host = rest.substr(0, slash);
        if (!host.empty()) {
            auto lowered = [](std::string_view text) {
                std::string out;
                for (char c : text) out += char(std::tolower(static_cast<unsigned char>(c)));
                return out;
            };
            const std::string lower = lowered(host);
            // The zeroed array and the size less one keep the name terminated even if gethostname
            // cuts it short.
            char name[256] = {};
            bool ours = gethostname(name, sizeof name - 1) == 0 && lower == lowered(name);
            if (lower != "localhost" && !ours) return std::nullopt;
        }
        // Removes the host but leaves its slash, which the absolute path check below needs.
        rest.remove_prefix(slash);
    }
    if (rest.empty() || rest.front() != '/') return std::nullopt;
    // Cuts off the query and fragment before decoding, so that an escaped "%3F" stays a question
    // mark in the file name.
    rest = rest.substr(0, rest.find_first_of("?#"));
    auto hex = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        c = char(std::tolower(static_cast<unsigned char>(c)));
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        return -1;
    };
    std::string path;
    path.reserve(rest.size());
    for (size_t i = 0; i < rest.size(); ++i) {
        char c = rest[i];
        // The bound makes sure both digits exist before they are read. A '%' without two hex
        // digits after it is copied as it stands, so "100%" comes through unchanged.
        if (c == '%' && i + 2 < rest.size() && hex(rest[i + 1]) >= 0 && hex(rest[i + 2]) >= 0) {
            c = char(hex(rest[i + 1]) * 16 + hex(rest[i + 2]));
            i += 2;
        }
        // Tested after decoding, so it catches "%00" as well as a raw NUL; C file calls would end
        // the path there.
        if (c == '\0') return std::nullopt;
        path += c;
    }
    return path;
}

std::vector<std::string> parseURIList(std::string_view text) {
    std::vector<std::string> out;
    for (size_t start = 0; start < text.size();) {
        size_t end = text.find('\n', start);
        // The last line may lack a line end. Then start becomes size + 1 and the loop stops.
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(start, end - start);
        start = end + 1;
        while (!line.empty() && std::isspace(static_cast<unsigned char>(line.back()))) line.remove_suffix(1);
        while (!line.empty() && std::isspace(static_cast<unsigned char>(line.front()))) line.remove_prefix(1);
        // The trimming above has already taken the CR of a CRLF, and it lets an indented '#' count
        // as a comment too.
        if (line.empty() || line.front() == '#') continue;
        out.emplace_back(line);
    }
    return out;
}

std::optional<URLParts> parseURL(std::string_view url) {
    size_t colon = url.find(':');
    // The npos test also covers empty input, so url[0] is not reached without a character there.
    if (colon == std::string_view::npos || colon == 0 || !std::isalpha(static_cast<unsigned char>(url[0])))
        return std::nullopt;
    URLParts parts;
    for (size_t i = 0; i < colon; ++i) {
        unsigned char c = static_cast<unsigned char>(url[i]);
        if (!isSchemeChar(c)) return std::nullopt;
        parts.scheme += char(std::tolower(c));
    }
    std::string_view rest = url.substr(colon + 1);
    if (rest.substr(0, 2) != "//") return parts;
    rest.remove_prefix(2);
    std::string_view authority = rest.substr(0, rest.find_first_of("/?#"));
    // The last '@' ends the user part, so a raw '@' in a password stays out of the host. The cut
    // at the path above keeps a later '@' from being taken for it.
    if (size_t at = authority.rfind('@'); at != std::string_view::npos) authority.remove_prefix(at + 1);
    // An IPv6 host has colons of its own, so its brackets mark the end instead of the port's
    // colon: "[::1]:80" gives "::1".
    if (!authority.empty() && authority.front() == '[') {
        size_t close = authority.find(']');
        if (close == std::string_view::npos) return std::nullopt;
        parts.host = std::string(authority.substr(1, close - 1));
    } else {
        parts.host = std::string(authority.substr(0, authority.find(':')));
    }
    return parts;
}

std::vector<std::string> detectLinks(std::string_view text) {
    std::vector<std::string> links;
    size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && endsToken(static_cast<unsigned char>(text[i]))) ++i;
        size_t start = i;
        while (i < text.size() && !endsToken(static_cast<unsigned char>(text[i]))) ++i;
        std::string_view token = text.substr(start, i - start);
        // Happens when only separators were left at the end of the text.
        if (token.empty()) continue;

        if (size_t mark = token.find("://"); mark != std::string_view::npos && mark > 0) {
            size_t schemeStart = mark;
            while (schemeStart > 0 && isSchemeChar(static_cast<unsigned char>(token[schemeStart - 1]))) --schemeStart;
            while (schemeStart < mark && !std::isalpha(static_cast<unsigned char>(token[schemeStart]))) ++schemeStart;
            if (schemeStart < mark) {
                std::string_view link = trimProse(token.substr(schemeStart));
                if (link.size() > mark - schemeStart + 3) links.emplace_back(link);
            }
            continue;
        }
        std::string_view bare = trimProse(token);
        if (looksLikeWebAddress(bare)) links.push_back("http://" + std::string(bare));
    }
    return links;
}

}  // namespace pelko::platform
