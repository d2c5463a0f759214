// The shared MIME database's glob and icon lists, which any installed package (and the user's
// own data folder) writes: any text gives well-formed globs and icon names without a path, and
// every name gets a type and icon names to try.
#include <cstdlib>
#include <string>

#include "platform/mime_types.h"

using namespace pelko::platform;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    auto globs = MimeTypes::parseGlobs(text);
    for (const auto& g : globs)
        if (g.pattern.empty() || g.weight < 0 || g.weight > 100 || g.type.find('/') == std::string::npos) std::abort();
    auto names = MimeTypes::parseIcons(text);
    for (const auto& [type, name] : names)
        if (name.empty() || name.find('/') != std::string::npos || name.front() == '.') std::abort();
    MimeTypes types;
    types.add(globs, names, names);
    for (const char* file : {"report.pdf", "a.tar.gz", "Makefile", ".hidden", "", "x"}) {
        auto type = types.typeOfName(file);
        if (type.empty() || types.iconNames(type).empty()) std::abort();
    }
    return 0;
}
