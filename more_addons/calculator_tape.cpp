/*
 * Edits the typed text key by key and turns it into an answer through Sum. answer() only reads,
 * while equals() uses it to replace the text and record the sum, so the live answer and the stored
 * one come from the same calculation.
 */
#include "more_addons/calculator_tape.h"

#include <unicode/brkiter.h>
#include <unicode/unistr.h>

#include <memory>

#include "more_addons/sum.h"

namespace pelko {

namespace {

// The text without its last user-perceived character.
std::string dropLastCharacter(const std::string& text) {
    // Breaks are found between whole characters, so a sign such as "×", two bytes in UTF-8, goes
    // in one step. The text must not be empty; press() checks that.
    icu::UnicodeString s = icu::UnicodeString::fromUTF8(text);
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::BreakIterator> breaks(
        icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    if (U_FAILURE(status) || !breaks) return text.substr(0, text.size() - 1);
    breaks->setText(s);
    // The value is not needed, but the call is: it moves the iterator to the end, from where
    // previous() finds the start of the last character.
    int32_t last = breaks->last();
    int32_t before = breaks->previous();
    if (before == icu::BreakIterator::DONE) before = 0;
    (void)last;
    std::string out;
    s.tempSubString(0, before).toUTF8String(out);
    return out;
}

}  // namespace

void CalculatorTape::press(const std::string& key) {
    if (key == "C")
        text = "";
    else if (key == "\u232B") {
        if (!text->empty()) text = dropLastCharacter(text.get());
    } else if (key == "=")
        equals();
    else
        text = text.get() + key;
}

std::optional<std::string> CalculatorTape::answer() const {
    auto value = Sum::evaluate(text.get(), Sum::decimalSeparator());
    if (!value) return std::nullopt;
    return Sum::format(*value);
}

void CalculatorTape::equals() {
    auto result = answer();
    // A text that does not read, such as "2+", stays as typed.
    if (!result) return;
    if (*result != text.get()) {
        past.modify([&](std::vector<Entry>& entries) {
            // The entry takes the text before it is overwritten below. New entries go in front, so
            // the resize drops the oldest.
            entries.insert(entries.begin(), Entry{Uuid::make(), text.get(), *result});
            if (entries.size() > tapeLength) entries.resize(tapeLength);
        });
    }
    text = *result;
}

}  // namespace pelko
