// What the program puts on the desktop's clipboard, as the X and Wayland clipboards offer it:
// a text (kept under "UTF8_STRING") goes out under every name programs ask for text by, as
// UTF-8 or, for the plain names, Latin-1; pictures go as PNG.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/pasteboard.h"

namespace pelko::platform::clipboard {

// The names a text is offered under, the UTF-8 ones first.
const std::vector<std::string>& textTypes();
// The types these contents are offered under (a text under all of textTypes()).
std::vector<std::string> offeredTypes(const Pasteboard::Contents& contents);
// The bytes of one offered type; none when it is not offered.
std::optional<std::string> bytesOf(const Pasteboard::Contents& contents, const std::string& type);
// UTF-8 as Latin-1 (the STRING type), with "?" for what Latin-1 lacks.
std::string latin1FromUTF8(const std::string& text);
// A picture as the contents that offer it (image/png); none when it has no pixels.
std::optional<Pasteboard::Contents> pictureContents(const Picture& picture);

}  // namespace pelko::platform::clipboard
