// Typed sums and what they come to (none where there is no answer), read with "." as the
// decimal mark: the calculator's main cases, which its tests and the self-test both check.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace pelko {

struct SumExample {
    std::string text;
    std::optional<double> expected;
};

inline const std::vector<SumExample>& sumExamples() {
    static const std::vector<SumExample> examples{
        {"2+3*4", 14},
        {"(2+3)\u00D74", 20},
        {"10\u00F74", 2.5},
        {"-3^2", -9},
        {"2^3^2", 512},
        {"50+10%", 55},
        {"200 \u2212 25%", 150},
        {"20% of 80", 16},
        {"1,250.5*2", 2501},
        {".5+.5", 1},
        {"5/0", std::nullopt},
        {"2+", std::nullopt},
        {"(1", std::nullopt},
        {"", std::nullopt},
        {"1.2.3", std::nullopt},
        {"abc", std::nullopt},
        {"--2", 2},
        {std::string(5000, '('), std::nullopt},
        {std::string(5000, '-') + "1", std::nullopt},
    };
    return examples;
}

}  // namespace pelko
