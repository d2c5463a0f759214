/*
 * Checks the calculator's reading and writing of numbers, alone and against each other. One table
 * of sums runs under several locales with a fixed "." to show that the process locale does not
 * leak into parsing. The round-trip suite formats values in further locales and reads them back
 * with that locale's separator. The remaining tests pin separators, size limits and exact output.
 */
#include "more_addons/sum.h"

#include <gtest/gtest.h>
#include <unicode/locid.h>

#include <cmath>
#include <string>
#include <vector>

#include "more_addons/sum_examples.h"
#include "platform/testing/test_env.h"

namespace pelko {
namespace {

using pelko::testing::ScopedLocale;

// Used to probe the parser's depth limit from both sides. With n pairs the nesting reaches 2 × (n
// + 1) levels, so 48 pairs need 98 and are read, while 49 need 100 and give none. A run of n minus
// signs before a 1 needs n + 2, which puts the edge between 97 and 98.
std::string nested(int pairs) {
    return std::string(pairs, '(') + "1" + std::string(pairs, ')');
}

// Beyond the shared examples.
const std::vector<SumExample> moreSums = {
    {"2X3", 6},
    {"2x3", 6},
    {"1.", 1},
    {"007", 7},
    {"5%%", 0.0005},
    {"200+50%^2", 200.25},
    {"2^-1", 0.5},
    {"1/(1/0)", 0},
    {"100-10%-10%", 81},
    {"200+10%*2", 200.2},
    {"200+(10%)", 200.1},
    {"50*10%", 5},
    {"50%", 0.5},
    {"200+-10%", 180},
    {"3 \u2013 1", 2},
    {"2\u00A0+\u202F2\t\n", 4},
    {"   ", std::nullopt},
    {"()", std::nullopt},
    {"2(3)", std::nullopt},
    {"1e5", std::nullopt},
    {".", std::nullopt},
    {"(-8)^(1/3)", std::nullopt},
    {"10^400", std::nullopt},
    {"\u0661+\u0662", std::nullopt},  // digits of another script are not numbers
    {"1\u0301+1", std::nullopt},      // a digit with a combining mark is one character, not a digit
    {nested(48), 1},
    {nested(49), std::nullopt},
    {std::string(97, '-') + "1", -1},
    {std::string(98, '-') + "1", std::nullopt},
};

class SumTable : public ::testing::TestWithParam<const char*> {};

// The arithmetic is the same in every locale: the decimal separator is an argument.
TEST_P(SumTable, EveryRowInTheLocale) {
    ScopedLocale locale(GetParam());
    std::vector<SumExample> rows = sumExamples();
    rows.insert(rows.end(), moreSums.begin(), moreSums.end());
    for (const auto& row : rows) {
        auto got = Sum::evaluate(row.text, ".");
        if (!row.expected) {
            EXPECT_FALSE(got) << row.text.substr(0, 40) << " gave " << got.value_or(0);
        } else {
            // An assertion rather than an expectation, because the next line dereferences the
            // result.
            ASSERT_TRUE(got) << row.text.substr(0, 40);
            // The tolerance is absolute up to 1 and relative above it, so rows with large answers
            // are not held to a finer step than a double has.
            EXPECT_NEAR(*got, *row.expected, 1e-12 * std::max(1.0, std::fabs(*row.expected))) << row.text;
        }
    }
}
INSTANTIATE_TEST_SUITE_P(Locales, SumTable, ::testing::Values("en_US", "de_DE", "fr_CH"));

// The mark that is not the decimal one is dropped wherever it stands, not just between thousands,
// so "1.5" read with "," is 15.
TEST(SumTest, TheDecimalArgumentChoosesWhichMarkGroups) {
    EXPECT_EQ(Sum::evaluate("1.250,5*2", ","), 2501);
    EXPECT_EQ(Sum::evaluate("1.5", ","), 15);
    EXPECT_EQ(Sum::evaluate("1,5", "."), 15);
    EXPECT_FALSE(Sum::evaluate("1\u066B5", "\u066B")) << "a separator other than . and , is not read";
}

// Depth and length are separate risks. The brackets must stop at the nesting limit, while the long
// sum must succeed, because additions loop instead of recursing. Its 1,000,000 characters of "1+"
// hold 500,000 ones, and the last "1" makes 500,001.
TEST(SumTest, HugeAndDeepInputGivesNoneWithoutExhaustingTheStack) {
    EXPECT_FALSE(Sum::evaluate(std::string(10'000, '(') + "1" + std::string(10'000, ')'), "."));
    std::string long_;
    while (long_.size() < 1'000'000) long_ += "1+";
    long_ += "1";
    EXPECT_EQ(Sum::evaluate(long_, "."), 500'001);
    EXPECT_FALSE(Sum::evaluate(std::string(1'000'000, '9'), ".")) << "a number past the largest double is infinite";
    EXPECT_EQ(Sum::evaluate("0." + std::string(400, '0') + "1", "."), 0) << "below the smallest double reads as 0";
}

TEST(SumFormat, EnglishDigitsGroupingAndPrecision) {
    ScopedLocale locale("en_US");
    EXPECT_EQ(Sum::format(1234567.125), "1,234,567.125");
    EXPECT_EQ(Sum::format(*Sum::evaluate("0.1+0.2", ".")), "0.3");
    EXPECT_EQ(Sum::format(123456789.012345), "123,456,789.012");
    EXPECT_EQ(Sum::format(0), "0");
    EXPECT_EQ(Sum::format(-2.5), "-2.5");
    EXPECT_EQ(Sum::format(1e15), "1\u00D710^15");
    EXPECT_EQ(Sum::format(0.0000000001), "1\u00D710^-10");
    EXPECT_EQ(Sum::format(-123456789e20), "-1.2345679\u00D710^28");
}

// What the page writes back into the input is read again as the same number: no exponent the
// reader refuses, no grouping mark it would take for a decimal point, no digits of another script.
class SumRoundTrip : public ::testing::TestWithParam<const char*> {};
// Scientific output keeps 8 significant digits, so rounding can shift a value by up to 5e-8 of its
// size; 1e-7 leaves room for that. Formatting the value read back must then give identical text.
TEST_P(SumRoundTrip, TheAnswerReadsAgain) {
    ScopedLocale locale(GetParam());
    const std::string decimal = Sum::decimalSeparator();
    for (double v : {1e6, 1234567.891, -0.25, 0.1 + 0.2, 1e15, 3.5e-12, -7.25e100, 1.7976931e308, 42.0}) {
        const std::string text = Sum::format(v);
        auto back = Sum::evaluate(text, decimal);
        ASSERT_TRUE(back) << GetParam() << ": " << text;
        EXPECT_NEAR(*back, v, std::fabs(v) * 1e-7) << GetParam() << ": " << text;
        EXPECT_EQ(Sum::format(*back), text) << "a second = adds nothing";
    }
}
INSTANTIATE_TEST_SUITE_P(Locales, SumRoundTrip,
                         ::testing::Values("en_US", "de_DE", "fr_CH", "de_CH", "fr_FR", "ar_EG", "hi_IN", "fa_IR",
                                           "sv_SE"));

TEST(SumFormat, GermanWritesCommaDecimalsAndPointGroups) {
    ScopedLocale locale("de_DE");
    EXPECT_EQ(Sum::decimalSeparator(), ",");
    EXPECT_EQ(Sum::format(1e6), "1.000.000");
    EXPECT_EQ(Sum::format(2.5), "2,5");
}

}  // namespace
}  // namespace pelko
