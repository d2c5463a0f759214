// What the warm screen knows of the processor before it runs: its brand name and whether
// this machine's screen ignores changed colour tables (then it warms through Night Shift).
// The settings store takes the default of `warmViaNightShift` from these.
#pragma once

#include <string>
#include <string_view>

namespace pelko {

struct WarmScreenChip {
    // The processor's model name (on Linux the first "model name" of /proc/cpuinfo); empty when unreadable.
    static std::string chip();
    // True when the lower-cased name contains "m5 pro" or "m5 max".
    static bool needsNightShift(std::string_view chip);
    // chip() reads this file; tests point it elsewhere (empty restores /proc/cpuinfo).
    static void setCpuInfoFileForTesting(std::string path);
};

}  // namespace pelko
