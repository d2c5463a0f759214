// Small address helpers: percent-escaping, reading an address's scheme and host, and the
// link detector that finds addresses in free text (also those written without a scheme).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pelko::platform {

// RFC 3986's unreserved characters: letters, digits and "-._~".
bool isUnreserved(unsigned char c);
// Every byte but the unreserved ones and those in `keep` as %XX.
std::string percentEncoded(std::string_view text, std::string_view keep = "");
// A file:// address of an absolute path, each path segment escaped.
std::string fileURL(const std::string& absolutePath);
// The path of a file:// address (no host, "localhost" or this machine's name), its escapes
// decoded byte for byte; none for any other address, a relative path or a path with a NUL.
std::optional<std::string> pathFromFileURL(std::string_view url);
// The addresses of a text/uri-list (RFC 2483): one a line, CRLF or LF, comment lines
// ("#…") and blank lines left out, surrounding blanks trimmed.
std::vector<std::string> parseURIList(std::string_view text);

struct URLParts {
    std::string scheme;  // lower-cased
    std::string host;    // as written (no user, no port); empty when the address has none
};
// The scheme and host of an absolute address; none when it is not one.
std::optional<URLParts> parseURL(std::string_view url);

// The links in a text, in their order: addresses with a scheme ("https://…", "zoommtg://…")
// as written, and web addresses without one ("meet.example.com/abc") given "http://".
// Mail addresses are not links. Trailing punctuation that ends a sentence is left out.
std::vector<std::string> detectLinks(std::string_view text);

}  // namespace pelko::platform
