// The cgroup line of a process (/proc/<pid>/cgroup), whose last part any program chooses when it
// names its own scope or service: any text gives a desktop id or none, never an exception, and
// an id is a plain file name (no slash, no control character) that lookups may use as one.
#include <cstdlib>
#include <string>

#include "platform/running_apps.h"

using namespace pelko::platform;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string cgroup(reinterpret_cast<const char*>(data), size);
    auto id = desktopIdFromCgroup(cgroup);
    if (!id) return 0;
    if (id->empty() || id->size() > cgroup.size()) std::abort();
    for (char c : *id)
        if (c == '/' || static_cast<unsigned char>(c) < 0x20 || c == 0x7F) std::abort();
    return 0;
}
