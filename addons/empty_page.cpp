/*
 * Stacks the symbol, title and detail, then adds the extra view and the note only when they are
 * present.
 */
#include "addons/empty_page.h"

namespace pelko {

using namespace ui;

View EmptyPage::body() const {
    Views parts{
        SystemImage(symbol).font(Font::system(20, FontWeight::medium)).foregroundStyle(ui::Color::white.opacity(0.5)),
        Text(title).font(Font::system(14, FontWeight::semibold)),
        Text(detail)
            .font(Font::system(12))
            .foregroundStyle(ui::Color::white.opacity(0.55))
            .multilineTextAlignment(TextAlignment::center)};
    // An empty extra takes no place, not even its spacing.
    if (extra.node()) parts.push_back(extra.padding(Edges(Edge::top), 2));
    // The note has a single line, so a long one first shrinks to 80 per cent of its size before it
    // is cut.
    if (!note.empty())
        parts.push_back(Text(note)
                            .font(Font::system(10))
                            .foregroundStyle(ui::Color::white.opacity(0.4))
                            .lineLimit(1)
                            .minimumScaleFactor(0.8)
                            .padding(Edges(Edge::top), 2));
    // Unlimited maximum sizes let the stack grow to the space it is offered, which keeps it
    // centred there.
    return VStack(HorizontalAlignment::center, 6, parts).frame(FlexFrame{.maxWidth = infinity, .maxHeight = infinity});
}

}  // namespace pelko
