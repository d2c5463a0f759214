// The calculator's arithmetic: `Sum::evaluate` reads a typed sum ("200 + 10%", "(2+3)×4",
// "20% of 80") into a number, `Sum::format` writes a number back as the page shows it. Both are
// pure; nothing survives a call.
//
// The parser counts its nesting and gives up past 99 levels, so any input, however deep or
// long, comes back as a number or none and never exhausts the stack. What `format` writes can
// always be read again by `evaluate` with the same locale's separator: Latin digits only, a
// grouping mark only where the reader drops it, and large or tiny values as "1.5×10^15".
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace pelko {

struct Sum {
    // The value of the typed text, or none when it is not one complete, finite sum. `decimal`
    // is the locale's decimal separator (what `decimalSeparator()` gives).
    static std::optional<double> evaluate(std::string_view text, std::string_view decimal);
    // A finite value as text in the current locale: up to 12 significant digits, grouped; from
    // 1e15 on, and below 1e-9, up to 8 significant digits times a power of ten.
    static std::string format(double value);
    // The current locale's decimal separator, "." when it has none.
    static std::string decimalSeparator();
};

}  // namespace pelko
