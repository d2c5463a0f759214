/*
 * Builds the button in two layers: face() draws the capsule from the symbol, title and colours,
 * and body() wraps that picture in a plain Button that runs the action.
 */
#include "addons/small_button.h"

#include "notch/glass.h"

namespace pelko {

using namespace ui;

View SmallButton::face() const {
    Views parts;
    if (symbol) parts.push_back(SystemImage(*symbol));
    parts.push_back(Text(title).lineLimit(1));
    return HStack(VerticalAlignment::center, 5, parts)
        .font(Font::system(12, FontWeight::semibold))
        .foregroundStyle(prominent ? ui::Color::black : ui::Color::white)
        .fixedSize()
        .padding(Edges::horizontal(), 12)
        .frame({.height = 26})
        .modifier(glassBackground(Capsule(), prominent ? tint : ui::Color::white.opacity(0.14),
                                  prominent ? std::optional(tint) : std::nullopt, true))
        .contentShape(Capsule());
}

View SmallButton::body() const {
    // Calling an empty std::function throws, so a button without an action gets a lambda that does
    // nothing.
    return Button(
               action ? action : [] {}, face())
        .buttonStyle(ButtonStyle::plain())
        .accessibilityLabel(title);
}

}  // namespace pelko
