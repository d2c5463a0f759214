#include "addons/add_on_grid.h"

namespace pelko {

using namespace ui;

View AddOnGrid::tile(AddOn addOn) const {
    // One this system cannot show is greyed and off, with no badge, and says why when pointed at.
    const auto why = addOn.whyUnavailable();
    const bool on = !why && settings.addOns->contains(addOn);
    const ui::Color tint = ui::Color::from(addOn.tint());
    View square =
        SystemImage(std::string(addOn.symbol()))
            .font(Font::system(17, FontWeight::semibold))
            .foregroundStyle(ui::Color::white)
            .frame(40, 40)
            .background(RoundedRectangle(10)
                            .fill(tint)  // with a lighter top, as the tint's own gradient
                            .overlay(RoundedRectangle(10).fill(LinearGradient{
                                Gradient({{ui::Color::white.opacity(0.18), 0}, {ui::Color::white.opacity(0), 1}}),
                                UnitPoint::top(), UnitPoint::bottom()})))
            .opacity(on ? 1 : why ? 0.3 : 0.55);
    // Two colours, as the platform's palette rendering gives them: the mark in the first, the
    // disc in the second. The icon set's glyph is a disc with the mark cut out, so the mark's
    // colour goes behind it.
    const ui::Color mark = on ? ui::Color::white : ui::Color::black, disc = on ? ui::Color::green : ui::Color::white;
    View badge =
        ZStack({Circle().fill(mark).frame(11, 11), SystemImage(on ? "checkmark.circle.fill" : "plus.circle.fill")
                                                       .font(Font::system(15))
                                                       .foregroundStyle(disc)})
            .offset(5, -5);
    View face =
        VStack(HorizontalAlignment::center, 4,
               {why ? square : square.overlay(badge, Alignment::topTrailing), Text(std::string(addOn.shortTitle()))
                                                                   .font(Font::system(10, FontWeight::medium))
                                                                   .lineLimit(1)
                                                                   .foregroundStyle(label.opacity(on ? 1 : 0.7))})
            .frame(FlexFrame{.maxWidth = infinity})
            .padding(Edges(Edge::top), 5)
            .contentShape(Rectangle());
    View button =
        Button([addOn, on] { withAnimation(Animation::spring(0.3, 0.65), [addOn, on] { addOn.set(!on); }); }, face)
            .buttonStyle(ButtonStyle::plain())
            .disabled(why.has_value())
            .help(std::string(why ? *why : addOn.detail()))
            .accessibilityLabel(std::string(addOn.title()));
    return on ? button.accessibilityAddTraits({.isSelected = true}) : button;
}

View AddOnGrid::body() const {
    std::vector<GridItem> grid(size_t(std::max(columns, 1)), GridItem::flexible(10, infinity, 4));
    Views tiles;
    for (AddOn a : addOns) tiles.push_back(tile(a).id(std::string(a.rawName())));
    return LazyVGrid(grid, 8, tiles);
}

}  // namespace pelko
