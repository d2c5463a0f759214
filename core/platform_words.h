// The words of a Linux desktop: each of the program's texts that names another system's things
// (its name, its machines and programs, its settings places, keys and gestures) mapped whole to
// the text this build shows in its place. Look a text up where it is used, as it stands:
//     Text(platformWords("Stays on your Mac."))
// A text that names nothing to change is not in the table and comes back as it is.
#pragma once

#include <string_view>
#include <utility>
#include <vector>

namespace pelko {

// The Linux text for a text of the program's, or the text itself when it needs none.
const char* platformWords(const char* text);

// The whole table, for its tests: (the program's text, the Linux text).
const std::vector<std::pair<std::string_view, std::string_view>>& platformWordsTable();

}  // namespace pelko
