// The calculator's notch page: the tape, the live answer, the text line and Copy on the left,
// a 5 × 4 keypad on the right. Return evaluates, Escape closes the notch; a click on a tape line
// adds its answer to the text and gives the text line the keyboard, its caret at the end.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "more_addons/calculator_tape.h"
#include "platform/ui/view.h"

namespace pelko {

struct CalculatorPage {
    CalculatorTape& tape;
    std::function<void()> requestClose;  // the view model's: closes the notch

    ui::View body() const;
    ui::View key(const std::string& key) const;
    // Five rows of four key texts; the last row's second key is the locale's decimal separator.
    static std::vector<std::vector<std::string>> keys();
    static ui::Color keyColour(const std::string& key);
};

}  // namespace pelko
