// The product's values from the information file (resources/Info.json): the site address,
// the support mail address and the version. Every call reads the file again.
#pragma once

#include <optional>
#include <string>

#include "platform/url_text.h"

namespace pelko {

struct Product {
    // The trimmed string value of an information key; none when absent, not a string or blank.
    static std::optional<std::string> string(const std::string& key);
    // The site address with one path component appended; none without a usable site address.
    static std::optional<std::string> page(const std::string& path);
    // A new mail to support in the user's mail program, else the site, else nothing.
    static void openSupport();
};

// True for text that reads as an address: a scheme and nothing a URL cannot hold.
bool parsesAsURL(const std::string& text);
// Every byte outside the unreserved set (and `keep`) as %XX.
using platform::percentEncoded;

}  // namespace pelko
