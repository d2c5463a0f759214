/*
 * Builds the calculator's two halves around one shared tape model. The keys, the text field and
 * the tape lines all change the same text, and the left half redraws from the model after each
 * change, so the live answer follows whichever was used. The keypad reads nothing from the tape
 * and stays outside that redraw. A small state object beside the tape counts picked lines, which
 * is how a click on one hands the keyboard to the field.
 */
#include "more_addons/calculator_page.h"

#include "addons/small_button.h"
#include "more_addons/sum.h"
#include "platform/pasteboard.h"
#include "platform/ui/text_field.h"

namespace pelko {

using namespace ui;

// The key texts are also what a press appends, so the operators are the typographic signs and not
// "/", "*" and "-". The decimal separator is asked for at each call.
std::vector<std::vector<std::string>> CalculatorPage::keys() {
    return {{"C", "(", ")", "\u00F7"},
            {"7", "8", "9", "\u00D7"},
            {"4", "5", "6", "\u2212"},
            {"1", "2", "3", "+"},
            {"0", Sum::decimalSeparator(), "%", "="}};
}

// Looks the key up as a run of bytes in each group, which works for the signs that take several
// bytes in UTF-8. Digits and the decimal separator are in neither group and get the faint white.
ui::Color CalculatorPage::keyColour(const std::string& key) {
    if (std::string_view("\u00F7\u00D7\u2212+=").find(key) != std::string_view::npos) return ui::Color::orange;
    if (std::string_view("C()%").find(key) != std::string_view::npos) return ui::Color::white.opacity(0.3);
    return ui::Color::white.opacity(0.15);
}

View CalculatorPage::key(const std::string& k) const {
    CalculatorTape* model = &tape;
    View label = Text(k)
                     .font(Font::system(15, FontWeight::medium))
                     .foregroundStyle(ui::Color::white)
                     .frame(FlexFrame{.maxWidth = infinity, .maxHeight = infinity})
                     .background(Capsule(RoundedCornerStyle::continuous).fill(keyColour(k)))
                     .contentShape(Capsule(RoundedCornerStyle::continuous));
    // The action keeps its own copy of the key and a pointer to the model, since it runs after
    // this function has returned.
    return Button([model, k] { model->press(k); }, label).buttonStyle(ButtonStyle::plain()).accessibilityLabel(k);
}

namespace {

// How many times a tape line was picked: each pick gives the field the keyboard, its caret after
// the answer the pick added, so what is typed next follows it.
struct TapePicks : ObservableObject {
    Published<uint64_t> count{this, 0};
};

// The tape, the answer, the sum's field and Copy, which follow the tape.
View sum(const CalculatorPage& page, const std::weak_ptr<TapePicks>& picks) {
    CalculatorTape* model = &page.tape;
    Views rows;
    for (const auto& entry : page.tape.past.get()) {
        // Copied out of the entry, because the action may run when the tape's list has already
        // changed.
        const std::string answer = entry.answer;
        rows.push_back(Button(
                           [model, answer, picks] {
                               // The answer is added before the count goes up, so the caret is
                               // placed after the new text. With "2+" typed, picking "1+4 = 5"
                               // gives "2+5".
                               model->text = model->text.get() + answer;
                               if (auto p = picks.lock()) p->count = p->count.get() + 1;
                           },
                           Text(entry.sum + " = " + entry.answer)
                               .font(Font::system(11))
                               .monospacedDigit()
                               .foregroundStyle(ui::Color::white.opacity(0.5))
                               .lineLimit(1))
                           .buttonStyle(ButtonStyle::plain())
                           .accessibilityLabel(entry.sum + " = " + entry.answer)
                           .id(entry.id.text()));
    }
    View history = ScrollView("calculator.tape", Axis::vertical,
                              VStack(HorizontalAlignment::trailing, 3, std::move(rows))
                                  .frame(FlexFrame{.maxWidth = infinity, .alignment = Alignment::trailing}),
                              false);
    const auto answer = page.tape.answer();
    // A single space stands in for a missing answer, so the line keeps its height and the field
    // does not jump while a sum is half typed.
    View live = Text(answer ? "= " + *answer : " ")
                    .font(Font::system(15, FontWeight::medium))
                    .monospacedDigit()
                    .foregroundStyle(ui::Color::orange)
                    .lineLimit(1)
                    .minimumScaleFactor(0.6);
    // Calling an empty std::function throws, so the Escape handler below tests it first.
    std::function<void()> close = page.requestClose;
    const auto p = picks.lock();
    // Bound straight to the tape's text, so typing and the keypad edit the same string and Return
    // evaluates what both have entered.
    View field = TextField("0", TextBinding::to(page.tape.text))
                     .font(Font::system(26, FontWeight::light))
                     .monospacedDigit()
                     .multilineTextAlignment(TextAlignment::trailing)
                     .tint(ui::Color::orange)
                     .accessibilityLabel("Sum")
                     .onSubmit([model] { model->equals(); })
                     .onExitCommand([close] {
                         if (close) close();
                     })
                     .focusWhenRaised(p ? p->count.get() : 0)
                     .frame(FlexFrame{.minHeight = 34, .maxHeight = 34})
                     .layoutPriority(1);
    View copy = SmallButton{
        "Copy", "doc.on.doc", false, ui::Color::orange, [model] {
            // The answer is worked out again at the press. Clearing happens inside this check, so
            // a text that does not read leaves the pasteboard as it was.
            if (auto text = model->answer()) {
                auto& board = platform::Pasteboard::general();
                board.clear();
                board.writeString(*text);
            }
        }}.body();
    return VStack(HorizontalAlignment::trailing, 4, {history, live, field, copy})
        .frame(FlexFrame{.maxWidth = infinity, .alignment = Alignment::trailing});
}

}  // namespace

View CalculatorPage::body() const {
    const CalculatorPage page = *this;
    // The pick count lives outside the part that follows the tape, so redrawing for a new text
    // does not reset it.
    View left = Stateful<TapePicks>(
        "calculator.picks", [] { return std::make_shared<TapePicks>(); },
        [page](const std::shared_ptr<TapePicks>& picks) {
            std::weak_ptr<TapePicks> weak = picks;
            return Observing(page.tape, [page, weak] { return sum(page, weak); });
        });
    Views keyRows;
    for (const auto& row : keys()) {
        Views cells;
        for (const auto& k : row) cells.push_back(key(k));
        keyRows.push_back(HStack(VerticalAlignment::center, 4, std::move(cells)));
    }
    // Each key stretches to share the width: 190 less three gaps of 4 leaves 44.5 points for each
    // of the four.
    View pad = VStack(HorizontalAlignment::center, 4, std::move(keyRows)).frame({.width = 190});
    return HStack(VerticalAlignment::center, 14, {left, pad});
}

}  // namespace pelko
