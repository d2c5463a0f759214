// user-dirs.dirs as any program may have written it: whatever the bytes, a folder read from it
// is absolute and holds no NUL or line break.
#include <cstdlib>
#include <string>

#include "fuzz/fuzz_input.h"
#include "platform/paths.h"

using namespace pelko;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::FuzzInput input(data, size);
    std::string text(input.rest());
    for (const char* name : {"DOWNLOAD", "PICTURES", "DESKTOP"}) {
        auto dir = platform::paths::userDirIn(text, name, "/home/u");
        if (!dir) continue;
        const std::string s = dir->string();
        if (s.empty() || s.front() != '/' || s.find('\0') != std::string::npos || s.find('\n') != std::string::npos)
            std::abort();
    }
    return 0;
}
