// An update archive's listing (only ever read after its signature passed, but still checked as
// if hostile): any bytes give entries or a refusal, and no accepted entry or link can reach
// outside the folder it unpacks into.
#include <cstdlib>
#include <string_view>

#include "settings/update_archive.h"

using namespace pelko;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto listing = listUpdateArchive(std::string_view(reinterpret_cast<const char*>(data), size));
    if (!listing.error.empty() && !listing.entries.empty()) std::abort();
    for (const auto& entry : listing.entries) {
        if (!isSafeArchiveName(entry.name)) std::abort();
        if (entry.kind == UpdateArchiveEntry::Kind::link && !isSafeLinkTarget(entry.name, entry.linkTarget))
            std::abort();
    }
    return 0;
}
