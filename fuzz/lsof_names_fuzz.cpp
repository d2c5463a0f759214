// lsof's field output as the drives model reads it to name what blocks an eject: whatever the
// text (names with quotes, newlines cut short, control bytes, huge or signed process numbers),
// the names are each once, never empty, never one of the left-out helpers, and each is the
// text of some "c" line or the name of a running application.
#include <algorithm>
#include <cstdlib>
#include <set>
#include <string>

#include "fuzz/fuzz_input.h"
#include "monitors/drives.h"
#include "platform/running_apps.h"

using namespace pelko;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static platform::MemoryRunningApps apps = [] {
        platform::MemoryRunningApps a;
        a.names = {{1, "Files"}, {42, "Text Editor"}};
        return a;
    }();
    platform::RunningApps::setShared(&apps);
    fuzz::FuzzInput input(data, size);
    std::string text(input.rest());
    auto names = Drives::names(text);

    std::set<std::string> commands{"Files", "Text Editor"};
    for (size_t start = 0; start <= text.size();) {
        size_t end = std::min(text.find('\n', start), text.size());
        if (end > start && text[start] == 'c') commands.insert(text.substr(start + 1, end - start - 1));
        start = end + 1;
    }
    std::set<std::string> seen;
    for (auto& n : names) {
        if (n.empty() || !seen.insert(n).second || !commands.contains(n)) std::abort();
        if (std::find(Drives::leftOutCommands.begin(), Drives::leftOutCommands.end(), n) !=
            Drives::leftOutCommands.end())
            std::abort();
    }
    return 0;
}
