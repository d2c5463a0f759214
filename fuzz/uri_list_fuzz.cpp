// File lists as other programs hand them over (drops onto the notch, files on the clipboard):
// whatever the bytes, each address is one trimmed line that is no comment, each file path is
// absolute and holds no NUL, and a path written as an address reads back as itself.
#include <cctype>
#include <cstdlib>
#include <string>

#include "fuzz/fuzz_input.h"
#include "platform/url_text.h"

using namespace pelko;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::FuzzInput input(data, size);
    std::string text(input.rest());
    for (const auto& uri : platform::parseURIList(text)) {
        if (uri.empty() || uri.front() == '#' || uri.find('\n') != std::string::npos) std::abort();
        if (std::isspace(static_cast<unsigned char>(uri.front())) ||
            std::isspace(static_cast<unsigned char>(uri.back())))
            std::abort();
        auto path = platform::pathFromFileURL(uri);
        if (!path) continue;
        if (path->empty() || path->front() != '/' || path->find('\0') != std::string::npos) std::abort();
        if (platform::pathFromFileURL(platform::fileURL(*path)) != path) std::abort();
    }
    return 0;
}
