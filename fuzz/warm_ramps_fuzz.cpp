// The warm screen's recovery file, read back at start to put the displays' ramps back: whatever
// the file holds (another program's text, a cut-off write, numbers out of range), only whole
// ramps of three equal channels with values from 0 to 1 come out.
#include <cstdlib>
#include <string>

#include "fuzz/fuzz_input.h"
#include "monitors/screen_tables.h"

using namespace pelko;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::FuzzInput input(data, size);
    std::string text(input.rest());
    auto tables = ScreenTables::parseRecovery(text);
    if (!tables) return 0;
    for (auto& [id, t] : *tables) {
        if (t.size() < 2 || t.green.size() != t.size() || t.blue.size() != t.size()) std::abort();
        for (auto* channel : {&t.red, &t.green, &t.blue})
            for (float v : *channel)
                if (!(v >= 0 && v <= 1)) std::abort();
    }
    return 0;
}
