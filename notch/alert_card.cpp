/*
 * Lays out one alert as a row beneath the strip that the notch covers. AlertCard converts the tint
 * once, builds a button for each action in order, and leads with the picture if the alert has one,
 * otherwise with its symbol. The views keep copies of what their handlers need, so a drag or a
 * press does not reach back into the alert.
 */
#include "notch/alert_card.h"

#include <filesystem>

#include "notch/glass.h"

namespace pelko {

using namespace ui;

namespace {

// Dragged out, the picture hands over its file when it has one the host can carry, else itself.
View picture(const platform::Picture& image, const std::optional<std::filesystem::path>& file) {
    Bitmap bitmap = Bitmap::fromPicture(image);
    std::optional<std::string> path;
    // Checked when the view is built, not when the drag starts. A missing file or a folder leaves
    // the path empty, and the drag then carries the bitmap alone.
    if (file && std::filesystem::is_regular_file(*file)) path = file->string();
    return Image(bitmap)
        .resizable()
        .scaledToFill()
        .frame(58, 44)
        .clipShape(RoundedRectangle(8))
        .overlay(RoundedRectangle(8).strokeBorder(ui::Color::white.opacity(0.2), 1))
        .onDrag([bitmap, path] { return DragItem{path, bitmap}; })
        .help("Drag into a message, a document or a folder");
}

View symbol(const NotchAlert& alert, ui::Color tint) {
    return SystemImage(alert.symbol)
        .font(Font::system(20, FontWeight::semibold))
        .symbolRenderingMode(SymbolRenderingMode::palette)
        .foregroundStyle(tint, tint)
        .symbolEffect(SymbolEffect::pulse(), alert.ringing)
        .frame(44, 44)
        .background(Circle().fill(tint.opacity(0.18)));
}

View button(const NotchAlert::Action& action, ui::Color tint) {
    View label = Text(action.title)
        .font(Font::system(13, FontWeight::semibold))
        .fixedSize()
        .foregroundStyle(action.prominent ? ui::Color::black : ui::Color::white)
        .padding(Edges::horizontal(), 14)
        .frame({.height = 30})
        .modifier(action.prominent ? glassBackground(Capsule(), tint, tint, true)
                                   : glassBackground(Capsule(), ui::Color::white.opacity(0.16), std::nullopt, true));
    // The callback is copied and may be empty, in which case a press does nothing. The action's
    // own identifier keeps the button's identity when the card is rebuilt or the actions change
    // places.
    return Button([run = action.run] { if (run) run(); }, label).buttonStyle(ButtonStyle::plain()).id(action.id.text());
}

}  // namespace

View AlertCard(const NotchAlert& alert, double notchHeight) {
    const ui::Color tint = ui::Color::from(alert.tint);
    Views buttons;
    for (const auto& action : alert.actions) buttons.push_back(button(action, tint));
    View row = HStack(VerticalAlignment::center, 14,
                      {
                          alert.image ? picture(*alert.image, alert.imageURL) : symbol(alert, tint),
                          VStack(HorizontalAlignment::leading, 2,
                                 {
                                     Text(alert.title).font(Font::system(15, FontWeight::semibold)).lineLimit(1),
                                     Text(alert.subtitle)
                                         .font(Font::system(13))
                                         .foregroundStyle(ui::Color::white.opacity(0.6))
                                         .lineLimit(1),
                                 }),
                          Spacer(8),
                          HStack(VerticalAlignment::center, 8, buttons),
                      });
    // The clear block has no width and only reserves the notch's height; the row then takes the
    // remaining height, 58 points of a 90 point card under a 32 point notch.
    return VStack(0, {
                         View(ui::Color::clear).frame(0, notchHeight),
                         row.padding(Edges::horizontal(), 20).frame({.maxHeight = infinity}),
                     });
}

}  // namespace pelko
