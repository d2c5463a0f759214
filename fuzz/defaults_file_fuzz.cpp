// The defaults file reader and the typed reads of what it gives: any text either reads as a
// dictionary or not at all, every value answers every typed read, and what was read is written
// back and read again to the same values.
#include <cstdlib>
#include <string>

#include "platform/defaults.h"

using namespace pelko::platform;

namespace {

void readEveryWay(const PropertyValue& value) {
    (void)value.asBool();
    (void)value.asInteger();
    (void)value.asDouble();
    (void)value.asString();
    (void)value.asStringArray();
    if (auto a = value.get<PropertyArray>())
        for (auto& item : *a) readEveryWay(item);
    if (auto d = value.get<PropertyDictionary>())
        for (auto& [key, item] : *d) readEveryWay(item);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    auto values = decodePropertyDictionary(text);
    if (!values) return 0;

    auto suite = Defaults::inMemory();
    for (auto& [key, value] : *values) {
        readEveryWay(value);
        suite->set(key, value);
        (void)suite->boolForKey(key);
        (void)suite->integerForKey(key);
        (void)suite->doubleForKey(key);
        (void)suite->stringForKey(key);
        (void)suite->stringArrayForKey(key);
        (void)suite->dictionaryForKey(key);
    }

    auto again = decodePropertyDictionary(encodePropertyDictionary(*values));
    if (!again || *again != *values) std::abort();
    return 0;
}
