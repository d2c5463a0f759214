// A desktop portal's Response, read for the picture's path and the picked colour: any code and
// results give a path only from a file:// address (absolute, without NUL) and a colour within
// range, or none. The input steers the code, then entries of a key, a value type and a value.
#include <sdbus-c++/sdbus-c++.h>

#include <cstdlib>

#include "fuzz/fuzz_input.h"
#include "platform/linux/portal_screenshot.h"

using namespace pelko;
using namespace pelko::platform;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::FuzzInput in(data, size);
    const uint32_t code = in.number(0, 3);
    std::map<std::string, sdbus::Variant> results;
    for (uint32_t n = in.number(0, 4); n > 0; --n) {
        const char* keys[] = {"uri", "color", "other"};
        const std::string key = keys[in.number(0, 2)];
        switch (in.number(0, 3)) {
            case 0:
                // D-Bus carries valid UTF-8 without NUL only: the rest never reaches a reader.
                try {
                    results[key] = sdbus::Variant(in.text(200));
                } catch (const sdbus::Error&) {
                }
                break;
            case 1:
                results[key] = sdbus::Variant(in.raw<uint32_t>());
                break;
            case 2: {
                const double r = in.raw<double>(), g = in.raw<double>(), b = in.raw<double>();
                results[key] = sdbus::Variant(sdbus::Struct<double, double, double>(r, g, b));
                break;
            }
            default:
                results[key] = sdbus::Variant(in.flag());
        }
    }
    const PortalAnswer answer = readPortalAnswer(code, results);
    if (!answer.granted && (answer.picture || answer.colour)) std::abort();
    if (answer.picture && (!answer.picture->is_absolute() || answer.picture->string().find('\0') != std::string::npos))
        std::abort();
    if (answer.colour)
        for (double c : {answer.colour->red, answer.colour->green, answer.colour->blue})
            if (!(c >= 0 && c <= 1)) std::abort();
    return 0;
}
