// The stored places of the weather: whatever data lies under "weatherPlaces" and the older
// "weatherPlace", a model loads some list (or none) without failing, and the list it saves
// reads back as the same list.
#include <cmath>
#include <cstdlib>

#include "addons/weather.h"
#include "fuzz/fuzz_input.h"

using namespace pelko;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::FuzzInput input(data, size);
    auto legacy = input.text(512);
    auto list = input.rest();
    platform::ManualRunLoop loop;
    auto defaults = platform::Defaults::inMemory("fuzz");
    defaults->set("weatherPlace", platform::Bytes(legacy.begin(), legacy.end()));
    defaults->set("weatherPlaces", platform::Bytes(list.begin(), list.end()));
    Weather first{loop, *defaults};
    auto places = first.places.get();
    for (const auto& p : places) (void)p.id();
    if (places.empty()) return 0;
    // A save writes the list back.
    first.move(places.front(), 0);
    first.move(places.front(), 1);
    Weather second{loop, *defaults};
    if (second.places.get() != first.places.get()) std::abort();
    return 0;
}
