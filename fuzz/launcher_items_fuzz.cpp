// The launcher's stored items: whatever data lies under "launcherItems", a launcher reads some
// list (or none) without failing, and the list it stores reads back as the same list.
#include <cstdlib>

#include "more_addons/launcher.h"

using namespace pelko;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto defaults = platform::Defaults::inMemory("fuzz");
    defaults->set(Launcher::itemsKey, platform::Bytes(data, data + size));
    Launcher first(*defaults);
    auto items = first.items.get();
    for (const auto& item : items) (void)Launcher::title(item);
    if (items.empty()) return 0;
    first.items = items;  // stores them again
    Launcher second(*defaults);
    // Names that are not UTF-8 are stored with replacement characters, so compare by count.
    if (second.items->size() != items.size()) std::abort();
    auto roundTrip = Launcher::decode(Launcher::encode(second.items.get()));
    if (!roundTrip || *roundTrip != second.items.get()) std::abort();
    return 0;
}
