// The readers of /proc/stat and /proc/meminfo: any text gives numbers or nothing, and a
// processor reading never counts more busy time than there is.
#include <cstdlib>
#include <string_view>

#include "addons/system_stats.h"

using namespace pelko;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    if (auto ticks = SystemStats::parseProcStat(text); ticks && ticks->busy > ticks->total) std::abort();
    for (std::string_view key : {"MemTotal", "MemAvailable", ""})
        if (auto v = SystemStats::parseMemInfo(text, key); v && *v < 0) std::abort();
    return 0;
}
