// The calculator's reader: any typed text gives a finite number or none, never a crash or a
// stack overflow, and the answer the page writes back reads again as the same number.
#include <cmath>
#include <cstdlib>
#include <string_view>

#include "more_addons/sum.h"

using namespace pelko;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    for (std::string_view decimal : {".", ","}) {
        auto value = Sum::evaluate(text, decimal);
        if (!value) continue;
        if (!std::isfinite(*value)) std::abort();
        auto again = Sum::evaluate(Sum::format(*value), Sum::decimalSeparator());
        if (!again) std::abort();
        // Twelve significant digits, or eight in the power-of-ten form, and nothing below the
        // smallest normal number survives formatting exactly.
        if (std::fabs(*again - *value) > std::fabs(*value) * 1e-7 && std::fabs(*value) > 1e-300) std::abort();
    }
    return 0;
}
