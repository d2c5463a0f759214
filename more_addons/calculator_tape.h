// The calculator add-on's model: the text being typed and the tape of past sums, newest first
// (at most 20). Nothing is stored: both start empty at every launch.
#pragma once

#include <string>
#include <vector>

#include "platform/published.h"
#include "platform/uuid.h"

namespace pelko {

class CalculatorTape : public ObservableObject {
public:
    struct Entry {
        Uuid id = Uuid::make();
        std::string sum;     // the text as it stood when "=" made the entry
        std::string answer;  // Sum::format of its value
        bool operator==(const Entry&) const = default;
    };
    static constexpr size_t tapeLength = 20;

    Published<std::string> text{this, {}};
    Published<std::vector<Entry>> past{this, {}};

    // "C" clears the text, "⌫" removes its last character, "=" is equals(); any other key is
    // appended.
    void press(const std::string& key);
    // Evaluates the text; a sum that reads puts its answer in the text, and on the tape unless
    // the answer is the text itself.
    void equals();
    // The formatted answer of the text, none when it does not read (the live answer and Copy).
    std::optional<std::string> answer() const;
};

}  // namespace pelko
