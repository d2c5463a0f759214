/*
 * Draws the clipboard history as a list of clickable rows, or as a permission or empty state in
 * its place. The page observes the history and builds its content anew from it, while each row
 * also observes the shared hover state. A click passes the row's item to the history's copy, and
 * the copiedID that it sets brings the "Copied" mark back into that row. Handlers hold a pointer
 * to the history, never to the short-lived page or row structs, so the history must outlive the
 * views.
 */
#include "addons/clipboard_page.h"

#include "addons/empty_page.h"
#include "addons/page_hover.h"
#include "addons/small_button.h"
#include "core/platform_words.h"
#include "addons/tray_page.h"
#include "platform/ui/bitmap.h"
#include "platform/utf8.h"

namespace pelko {

using namespace ui;

namespace {

// The next code point of well-formed UTF-8 and its length.
char32_t decode(std::string_view s, size_t i, size_t& length) {
    // The lead byte gives the length, its low bits start the value, and each further byte adds six
    // bits. For "é" (C3 A9) the length is 2, C3 & 1F is 3, and 3 << 6 | 29 makes E9.
    const auto b = static_cast<unsigned char>(s[i]);
    length = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
    // Keeps the reads inside the string if a sequence is cut off at its end. The caller steps by
    // this length, which stays at least 1 as long as i is a valid index.
    if (i + length > s.size()) length = s.size() - i;
    char32_t c = length == 1 ? b : length == 2 ? b & 0x1F : length == 3 ? b & 0x0F : b & 0x07;
    for (size_t k = 1; k < length; ++k) c = (c << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
    return c;
}

// Takes whole code points, so white space outside ASCII counts too, such as the em space U+2003.
// The zero-width space U+200B lies just past the range and is kept as a character.
bool isWhiteSpace(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

// Copies the text one code point at a time, and remembers white space as a pending gap that is
// written only before the next visible character. Runs therefore shrink to one space, and none is
// left at either end.
std::string oneLine(const std::string& raw) {
    // Must come before the loop, because decode relies on well-formed UTF-8. A bad byte becomes
    // U+FFFD.
    const std::string text = platform::repairedUTF8(raw);
    std::string out;
    bool gap = false;
    size_t count = 0;
    // The limit counts code points read, white space included, not those written. After 299
    // letters and a space the loop ends, and the pending space is dropped.
    for (size_t i = 0, length = 0; i < text.size() && count < 300; i += length, ++count) {
        const char32_t c = decode(text, i, length);
        if (isWhiteSpace(c)) {
            // Stays false while nothing has been written, which drops leading white space.
            gap = !out.empty();
            continue;
        }
        if (gap) out += ' ';
        gap = false;
        out.append(text, i, length);
    }
    return out;
}

}  // namespace

std::string ClipboardRow::label(const ClipboardHistory::Content& content) {
    if (const auto* text = content.asText()) return oneLine(*text);
    if (const auto* image = content.asImage())
        return "Image, " + std::to_string(image->width) + " \u00d7 " + std::to_string(image->height);
    // Content that is neither text nor image is taken to be files, so a new kind of content needs
    // its own branch before this dereference.
    const auto& files = *content.asFiles();
    if (files.empty()) return "";
    std::string first = TrayTile::shownName(files.front());
    if (files.size() == 1) return first;
    return first + " and " + std::to_string(files.size() - 1) + " more";
}

View ClipboardRow::thumbnail() const {
    const auto& content = item.content;
    if (const auto* text = content.asText()) {
        const bool link = text->rfind("http://", 0) == 0 || text->rfind("https://", 0) == 0;
        return SystemImage(link ? "link" : "text.alignleft")
            .font(Font::system(12, FontWeight::semibold))
            .foregroundStyle(ui::Color::white.opacity(0.6));
    }
    if (const auto* image = content.asImage()) {
        // The thumbnail pointer may be null. The row's own 22 by 22 frame still holds the place,
        // so the labels stay aligned.
        if (!image->thumbnail) return EmptyView();
        // Filling keeps the proportions, so a wide picture overflows the square. The clip has to
        // follow the frame to cut it at the square's edges.
        return Image(Bitmap::fromPicture(*image->thumbnail))
            .resizable()
            .scaledToFill()
            .frame(22, 22)
            .clipShape(RoundedRectangle(4, RoundedCornerStyle::continuous));
    }
    return FileIcon(content.asFiles()->front(), 22);
}

View ClipboardRow::body() const {
    Views parts{thumbnail().frame(22, 22),
                Text(label(item.content)).font(Font::system(12)).lineLimit(1).truncationMode(TruncationMode::tail),
                Spacer(4)};
    // copiedID is optional; while it is unset it equals no item's id, and no row has the mark.
    if (history.copiedID.get() == item.id)
        parts.push_back(HStack(VerticalAlignment::center, 3, {SystemImage("checkmark"), Text("Copied")})
                            .font(Font::system(11, FontWeight::semibold))
                            .foregroundStyle(ui::Color::green));
    ClipboardHistory* model = &history;
    // The handler needs its own copy of the item, since it runs after this row struct is gone.
    const auto shown = item;
    const auto shape = RoundedRectangle(8, RoundedCornerStyle::continuous);
    return Button([model, shown] { model->copy(shown); },
                  HStack(VerticalAlignment::center, 10, parts)
                      .padding(Edges::horizontal(), 8)
                      .frame(FlexFrame{.maxWidth = infinity, .minHeight = 32, .maxHeight = 32})
                      .background(shape.fill(ui::Color::white.opacity(hovering ? 0.16 : 0.08)))
                      .contentShape(shape))
        .buttonStyle(ButtonStyle::plain())
        .accessibilityLabel(label(item.content))
        .onHover(PageHover::shared().tracker(hoverKey(item.id)));
}

namespace {

// What the page shows of the history; a row follows the pointer's hover by itself.
View clipboardContent(ClipboardHistory& history) {
    ClipboardHistory* model = &history;
    // Asked before the list is looked at, so items already held stay hidden without access. Every
    // state but allowed leads here.
    if (history.access.get() != ClipboardHistory::Access::allowed)
        return EmptyPage{"hand.raised.fill", "Pelko needs your permission",
                         platformWords("Set Pelko to Always Allow under \u201cPaste from Other Apps\u201d, and what "
                                       "you copy will show here."),
                         SmallButton{platformWords("Open System Settings"), std::nullopt, true, ui::Color::orange,
                                     [model] { model->requestAccess(); }}
                             .body()}
            .body();
    const auto& items = history.items.get();
    if (items.empty())
        return EmptyPage{"doc.on.clipboard", "Nothing copied yet",
                         "What you copy from now on shows here. It's kept in memory and forgotten when Pelko quits."}
            .body();
    auto& hover = PageHover::shared();
    // Rows are keyed by item id rather than position, so a row keeps its identity when newer items
    // push it down.
    Views rows = ForEach(
        items, [](const ClipboardHistory::Item& i) { return i.id.text(); },
        [&](const ClipboardHistory::Item& i) {
            // The item is captured by value because this closure runs again on later hover
            // changes, when the list it came from may have been replaced.
            return Observing(hover, [model, i, &hover] {
                return ClipboardRow{*model, i, hover.isOver(ClipboardRow::hoverKey(i.id))}.body();
            });
        });
    // "Clear" only assigns an empty list. It does not stop the history, so later copies are still
    // recorded.
    return VStack(
        HorizontalAlignment::center, 6,
        {ScrollView(Axis::vertical, VStack(HorizontalAlignment::center, 4, rows)),
         HStack(VerticalAlignment::center, 0,
                {Text("Click to copy again").font(Font::system(11)).foregroundStyle(ui::Color::white.opacity(0.45)),
                 Spacer(),
                 SmallButton{"Clear", std::nullopt, false, ui::Color::orange,
                             [model] { model->items = std::vector<ClipboardHistory::Item>{}; }}
                     .body()})});
}

}  // namespace

View ClipboardPage::body() const {
    ClipboardHistory* model = &history;
    return Observing(history, [model] { return clipboardContent(*model); });
}

}  // namespace pelko
