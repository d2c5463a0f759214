/*
 * Builds a row from left to right: symbol, text stacked over its optional detail, spacer, then the
 * trailing view.
 */
#include "moments/moment_row.h"

namespace pelko {

using namespace ui;

View MomentRow::body() const {
    Views lines{Text(title).font(Font::system(12, FontWeight::medium)).lineLimit(1)};
    if (!detail.empty())
        lines.push_back(
            Text(detail).font(Font::system(10)).foregroundStyle(ui::Color::white.opacity(0.5)).lineLimit(1));
    // The tint is given twice because palette rendering takes one colour per symbol layer.
    Views parts{SystemImage(symbol)
                    .font(Font::system(13, FontWeight::semibold))
                    .symbolRenderingMode(SymbolRenderingMode::palette)
                    .foregroundStyle(tint, tint)
                    .frame({.width = 20}),
                // Read as one line of text; what stands at the end stays an element of its own.
                VStack(HorizontalAlignment::leading, 0, lines)
                    .accessibilityLabel(detail.empty() ? title : title + ", " + detail),
                Spacer(4)};
    // Only a view with a node is added; without one the row ends at the spacer and no extra gap
    // follows it.
    if (trailing.node()) parts.push_back(trailing);
    return HStack(VerticalAlignment::center, 9, parts)
        .padding(Edges::horizontal(), 10)
        .frame({.height = 38})
        .background(RoundedRectangle(11, RoundedCornerStyle::continuous).fill(ui::Color::white.opacity(0.08)));
}

}  // namespace pelko
