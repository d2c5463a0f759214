/*
 * Checks the tape's model directly, without drawing a page: what "=" does to the text and the
 * list, the list's limit, the editing keys and locales with other separators. The keypad's static
 * texts and colours are checked here too.
 */
#include "more_addons/calculator_tape.h"

#include <gtest/gtest.h>
#include <unicode/locid.h>

#include "more_addons/calculator_page.h"

namespace pelko {
namespace {

TEST(CalculatorTapeTest, EqualsPutsTheAnswerInTheTextAndOnTheTapeOnce) {
    CalculatorTape tape;
    tape.text = "2+3";
    tape.press("=");
    EXPECT_EQ(tape.text.get(), "5");
    ASSERT_EQ(tape.past->size(), 1u);
    EXPECT_EQ(tape.past->front().sum, "2+3");
    EXPECT_EQ(tape.past->front().answer, "5");
    tape.press("=");  // the answer is the text: nothing new
    EXPECT_EQ(tape.past->size(), 1u);
    // An unfinished sum must change neither the text nor the tape.
    tape.text = "2+";
    tape.equals();
    EXPECT_EQ(tape.text.get(), "2+");
    EXPECT_EQ(tape.past->size(), 1u);
}

TEST(CalculatorTapeTest, TheTapeKeepsTheTwentyNewest) {
    CalculatorTape tape;
    for (int i = 1; i <= 21; ++i) {
        // Adding 0.5 makes each answer differ from its text, so every round adds an entry. The
        // 21st pushes out "1+0.5", which leaves "2+0.5" as the oldest.
        tape.text = std::to_string(i) + "+0.5";
        tape.equals();
    }
    ASSERT_EQ(tape.past->size(), 20u);
    EXPECT_EQ(tape.past->front().sum, "21+0.5");
    EXPECT_EQ(tape.past->back().sum, "2+0.5");
}

TEST(CalculatorTapeTest, KeysClearDeleteAndAppend) {
    CalculatorTape tape;
    // Deleting from an empty text must do nothing.
    tape.press("\u232B");
    EXPECT_EQ(tape.text.get(), "");
    for (const char* k : {"1", "2", "\u00D7", "3"}) tape.press(k);
    EXPECT_EQ(tape.text.get(), "12\u00D73");
    tape.press("\u232B");
    // The first delete removes the 3, this one the multiplication sign.
    tape.press("\u232B");
    EXPECT_EQ(tape.text.get(), "12") << "the sign goes as one character";
    tape.press("=");
    tape.press("C");
    EXPECT_EQ(tape.text.get(), "");
    EXPECT_EQ(tape.past->size(), 0u) << "12 = 12 adds nothing";
}

TEST(CalculatorTapeTest, AGroupedAnswerReadsAgain) {
    icu::Locale before = icu::Locale::getDefault();
    UErrorCode status = U_ZERO_ERROR;
    for (const char* name : {"en_US", "de_DE", "fr_CH"}) {
        icu::Locale::setDefault(icu::Locale(name), status);
        CalculatorTape tape;
        tape.text = "1000\u00D71000";
        tape.equals();
        const std::string answer = tape.text.get();
        // The text is now the answer as formatted for the locale. Were its grouping marks read as
        // something else, such as a decimal separator, the new answer would differ and add a
        // second entry.
        tape.equals();
        EXPECT_EQ(tape.past->size(), 1u) << name << ": " << answer;
    }
    icu::Locale::setDefault(icu::Locale("de_DE"), status);
    EXPECT_EQ(CalculatorPage::keys()[4][1], ",");
    CalculatorTape tape;
    // With the German comma the keys spell 1,5 × 2, which is 3.
    for (const char* k : {"1", ",", "5", "\u00D7", "2", "="}) tape.press(k);
    EXPECT_EQ(tape.text.get(), "3");
    // The default locale is shared by the whole process, so later tests need the old one back.
    icu::Locale::setDefault(before, status);
}

// One key from each colour group, with a second orange one because "=" is no operator but shares
// their colour.
TEST(CalculatorKeysTest, KeyColours) {
    EXPECT_EQ(CalculatorPage::keyColour("\u00F7"), ui::Color::orange);
    EXPECT_EQ(CalculatorPage::keyColour("="), ui::Color::orange);
    EXPECT_EQ(CalculatorPage::keyColour("%"), ui::Color::white.opacity(0.3));
    EXPECT_EQ(CalculatorPage::keyColour("7"), ui::Color::white.opacity(0.15));
}

}  // namespace
}  // namespace pelko
