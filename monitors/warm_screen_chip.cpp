/*
 * Reads the processor's name from the system's CPU information and tells from such a name whether
 * the screen has to be warmed through Night Shift.
 */
#include "monitors/warm_screen_chip.h"

#include <algorithm>
#include <cctype>
#include <sstream>

#include "platform/files.h"

namespace pelko {

namespace {
std::string& cpuInfoFile() {
    static std::string path;
    return path;
}

std::string trimmed(std::string s) {
    auto space = [](unsigned char c) { return std::isspace(c) != 0; };
    s.erase(s.begin(), std::find_if_not(s.begin(), s.end(), space));
    s.erase(std::find_if_not(s.rbegin(), s.rend(), space).base(), s.end());
    return s;
}
}  // namespace

std::string WarmScreenChip::chip() {
    // A path set for testing replaces the system's file; an unreadable file gives an empty name.
    auto text = platform::readFile(cpuInfoFile().empty() ? "/proc/cpuinfo" : cpuInfoFile());
    if (!text) return {};
    std::istringstream lines(*text);
    for (std::string line; std::getline(lines, line);) {
        auto colon = line.find(':');
        if (colon == std::string::npos) continue;
        // Only the first colon splits the line, so "model name : A: B" gives "A: B"; the first
        // matching line wins.
        if (trimmed(line.substr(0, colon)) == "model name") return trimmed(line.substr(colon + 1));
    }
    return {};
}

bool WarmScreenChip::needsNightShift(std::string_view chip) {
    std::string lower(chip);
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
    // Matches anywhere in the name, so an empty one gives false.
    return lower.find("m5 pro") != std::string::npos || lower.find("m5 max") != std::string::npos;
}

void WarmScreenChip::setCpuInfoFileForTesting(std::string path) {
    cpuInfoFile() = std::move(path);
}

}  // namespace pelko
