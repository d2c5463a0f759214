// UTF-8 checks for text that comes from outside (files, the clipboard, other programs).
#pragma once

#include <string>
#include <string_view>

namespace pelko::platform {

// Whether the bytes are well-formed UTF-8: no overlong forms, no surrogates, nothing past U+10FFFF.
bool isValidUTF8(std::string_view bytes);
// The text with every ill-formed sequence replaced by U+FFFD, as a reader shows it.
std::string repairedUTF8(std::string_view bytes);
// Latin-1 bytes (the X11 STRING type) as UTF-8.
std::string utf8FromLatin1(std::string_view bytes);
// The text with A to Z made a to z; other bytes, UTF-8 ones among them, as they are.
std::string asciiLowercased(std::string_view text);
// The text without the blanks (spaces, tabs, line ends) at either end.
std::string trimmed(std::string_view text);

}  // namespace pelko::platform
