// The glass preview (PELKO_GLASS_PREVIEW): the demo views live in four floating windows at
// fixed places, with the real settings window beside them; 2.5 s in, the list of the windows
// and their X window ids goes to the file named, and 10.5 s in the process ends with status 0.
// It keeps to private defaults and a preview settings store, so nothing of the user's changes.
#pragma once

#include <string>

namespace pelko {

// Never returns: the process ends from within (status 0, also when no display answers).
[[noreturn]] void showGlassPreview(const std::string& listPath);

}  // namespace pelko
