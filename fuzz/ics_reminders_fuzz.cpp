// The reminder reader and the completion writer: any bytes either hold to-dos or not; every
// open one has an identifier of its file, a due moment that is a number, and completing one
// gives a file that reads again with that to-do no longer open.
#include <cmath>
#include <cstdlib>
#include <string>

#include "fuzz/fuzz_input.h"
#include "platform/linux/vdir_reminder_store.h"

using namespace pelko;
using namespace pelko::platform;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::FuzzInput input(data, size);
    size_t index = size_t(input.number(0, 3));
    std::string text(input.rest());
    auto open = icsOpenReminders(text, "/lists/item.ics", Color{});
    for (const auto& r : open) {
        if (r.identifier.rfind("/lists/item.ics", 0) != 0) std::abort();
        if (r.due && !std::isfinite(*r.due)) std::abort();
    }
    if (auto done = icsCompleted(text, index, 1'774'828'800)) {
        auto again = icsOpenReminders(*done, "/lists/item.ics", Color{});
        std::string id = index == 0 ? "/lists/item.ics" : "/lists/item.ics#" + std::to_string(index);
        for (const auto& r : again)
            if (r.identifier == id) std::abort();
    }
    return 0;
}
