/*
 * Lays out text with Pango and answers a field's questions about it: where the caret may stand,
 * where words and lines begin and end, which byte a point hits, and where to draw carets and
 * selections. The constructor splits the text at line breaks and has the shared engine lay out one
 * Pango layout per paragraph, stacked downwards by y. Pango sees a paragraph's own bytes, so
 * queries subtract the paragraph's start on the way in and add it back on the way out. Indexes are
 * first brought to a caret stop by clamped(), and character attributes are fetched from Pango when
 * a paragraph first needs them, then kept.
 */
#include "platform/ui/text_layout.h"

#include <pango/pangocairo.h>

#include <algorithm>
#include <cmath>

namespace pelko::ui {

namespace {

// Pango counts in integer fractions of a unit, PANGO_SCALE to one. Held as a double, so that
// dividing by it keeps the fraction.
constexpr double S = PANGO_SCALE;

// What a line of a layout is, copied out: Pango may lay a layout out again on any later call
// (when its fonts change), which frees its lines and attributes, so no pointer into it is kept.
struct LineExtent {
    int start, length;   // bytes of the paragraph
    double top, bottom;  // pango units, layout space
    double right;        // the end of its logical extent, pango units
};

// The loop tests at its end because a Pango layout has at least one line, even for empty text.
// Callers can thus index the result with a line number that Pango gave them.
std::vector<LineExtent> linesOf(PangoLayout* layout) {
    std::vector<LineExtent> out;
    PangoLayoutIter* iter = pango_layout_get_iter(layout);
    do {
        int y0 = 0, y1 = 0;
        pango_layout_iter_get_line_yrange(iter, &y0, &y1);
        PangoLayoutLine* line = pango_layout_iter_get_line_readonly(iter);
        PangoRectangle logical;
        pango_layout_iter_get_line_extents(iter, nullptr, &logical);
        out.push_back({line->start_index, line->length, double(y0), double(y1), double(logical.x + logical.width)});
    } while (pango_layout_iter_next_line(iter));
    pango_layout_iter_free(iter);
    return out;
}

// The index after `trailing` characters from a byte index (what Pango's hit tests return).
int advanced(const char* text, int length, int index, int trailing) {
    while (trailing-- > 0 && index < length) index = int(g_utf8_next_char(text + index) - text);
    return index;
}

// GLib returns -1 for invalid bytes and -2 for a character cut short. Both count as no space, as
// does an index past the text.
bool isSpace(std::string_view text, size_t at) {
    if (at >= text.size()) return false;
    gunichar c = g_utf8_get_char_validated(text.data() + at, gssize(text.size() - at));
    return c != gunichar(-1) && c != gunichar(-2) && g_unichar_isspace(c);
}

}  // namespace

// The characters of one paragraph as Pango describes them, with the byte offset of each. The two
// arrays run in parallel: attrs[c] speaks of the position just before the character at offsets[c],
// and the last entry of both stands for the paragraph's end.
struct TextLayout::Attrs {
    std::vector<PangoLogAttr> attrs;  // a copy: see LineExtent
    int count = 0;                    // characters + 1
    std::vector<size_t> offsets;      // byte offset of each character, then the paragraph's length

    // The character whose start is at or before the byte offset.
    int charAt(size_t local) const {
        // Finds the first offset beyond the byte and steps back one. For "e", a two-byte accent
        // and "x" the offsets are 0, 1, 3, 4; byte 2 finds the 3 at position 2 and so gives
        // character 1, the accent.
        auto it = std::upper_bound(offsets.begin(), offsets.end(), local);
        return std::max(0, int(it - offsets.begin()) - 1);
    }
};

// Without a width the whole text is one paragraph, line breaks included. With one, the text is cut
// at its line breaks and wrapped at that width, which is raised to at least 1.
TextLayout::TextLayout(std::string text, const TextStyle& style, std::optional<double> width)
    : text_(std::move(text)), oneLine_(!width) {
    auto& engine = TextEngine::shared();
    const std::optional<double> wrap = width ? std::optional<double>(std::max(1.0, *width)) : std::nullopt;
    auto add = [&](size_t start, size_t end, double y) {
        auto laid = engine.paragraph(text_.substr(start, end - start), style, wrap, oneLine_);
        paragraphs_.push_back({start, end, laid, y, laid.logical.height()});
        return laid.logical;
    };
    double y = 0, w = 0;
    if (oneLine_) {
        Rect r = add(0, text_.size(), 0);
        y = r.height(), w = r.width();
    } else {
        // Runs at least once, so an empty text still has a paragraph for the caret, and a text
        // ending in a line break gets an empty last one: "a\n" gives 0 to 1 and 2 to 2. The break
        // itself belongs to no paragraph's range, hence the end + 1.
        size_t start = 0;
        while (true) {
            size_t end = text_.find('\n', start);
            if (end == std::string::npos) end = text_.size();
            Rect r = add(start, end, y);
            y += r.height() + style.lineSpacing;
            w = std::max(w, r.width());
            if (end == text_.size()) break;
            start = end + 1;
        }
        // Spacing goes between paragraphs, so the one added after the last is taken off again.
        y -= style.lineSpacing;
    }
    // An empty paragraph in the same style measures a plain line; the font size stands in if that
    // gives no height. The total height is never less than this.
    lineHeight_ = engine.paragraph("", style, wrap, oneLine_).logical.height();
    if (lineHeight_ <= 0) lineHeight_ = style.font.size * 1.2;
    size_ = {w, std::max(y, lineHeight_)};
    attrs_.resize(paragraphs_.size());
}

// Finds the last paragraph starting at or before the index. A line break's index counts as the end
// of the paragraph before it: in "a\nb", 1 is in the first paragraph and 2 in the second.
size_t TextLayout::paragraphOf(size_t index) const {
    auto it = std::upper_bound(paragraphs_.begin(), paragraphs_.end(), index,
                               [](size_t i, const Paragraph& p) { return i < p.start; });
    return it == paragraphs_.begin() ? 0 : size_t(it - paragraphs_.begin()) - 1;
}

// Fills the paragraph's slot on first use, even though the method is const. Pango allocates the
// array it hands out, so it is copied and freed with g_free.
const TextLayout::Attrs& TextLayout::attrsOf(size_t p) const {
    if (!attrs_[p]) {
        auto a = std::make_shared<Attrs>();
        const Paragraph& para = paragraphs_[p];
        PangoLogAttr* copy = nullptr;
        pango_layout_get_log_attrs(para.laid.layout.get(), &copy, &a->count);
        a->attrs.assign(copy, copy + std::max(0, a->count));
        g_free(copy);
        const char* base = text_.data() + para.start;
        const size_t length = para.end - para.start;
        a->offsets.reserve(size_t(std::max(1, a->count)));
        for (const char* c = base; size_t(c - base) < length; c = g_utf8_next_char(c))
            a->offsets.push_back(size_t(c - base));
        a->offsets.push_back(length);
        // Pango counts the characters it read; should it ever see others than these, the two
        // arrays are kept the same length (a position Pango did not describe is a caret stop).
        PangoLogAttr stop{};
        stop.is_cursor_position = 1;
        a->attrs.resize(a->offsets.size(), stop);
        a->count = int(a->offsets.size());
        attrs_[p] = std::move(a);
    }
    return *attrs_[p];
}

// Moves an index back to the nearest caret stop at or before it, after limiting it to the text. A
// paragraph's end is accepted as it is. For "e" with a two-byte accent, 2 becomes 0, since neither
// the accent's start nor its middle is a stop.
size_t TextLayout::clamped(size_t index) const {
    index = std::min(index, text_.size());
    size_t p = paragraphOf(index);
    const Paragraph& para = paragraphs_[p];
    if (index >= para.end) return std::min(index, para.end);
    const Attrs& a = attrsOf(p);
    for (int c = a.charAt(index - para.start); c >= 0; --c)
        if (c < a.count && a.attrs[c].is_cursor_position) return para.start + a.offsets[size_t(c)];
    return para.start;
}

// From a paragraph's end the next stop is the following paragraph's start, so a line break takes
// one step of its own. At the end of the text the index stays put.
size_t TextLayout::nextCursor(size_t index) const {
    index = clamped(index);
    size_t p = paragraphOf(index);
    const Paragraph& para = paragraphs_[p];
    if (index >= para.end) return p + 1 < paragraphs_.size() ? paragraphs_[p + 1].start : para.end;
    const Attrs& a = attrsOf(p);
    for (int c = a.charAt(index - para.start) + 1; c < a.count; ++c)
        if (a.attrs[c].is_cursor_position) return para.start + a.offsets[size_t(c)];
    return para.end;
}

size_t TextLayout::previousCursor(size_t index) const {
    index = clamped(index);
    size_t p = paragraphOf(index);
    const Paragraph& para = paragraphs_[p];
    if (index <= para.start) return p > 0 ? paragraphs_[p - 1].end : 0;
    const Attrs& a = attrsOf(p);
    for (int c = a.charAt(index - para.start) - 1; c >= 0; --c)
        if (a.attrs[c].is_cursor_position) return para.start + a.offsets[size_t(c)];
    return para.start;
}

// Where Pango marks the position so, backspace removes a single character instead of the whole
// cluster. The result may then lie inside a cluster, so it is a place to delete from, not a caret
// position. At a paragraph's start it removes the line break.
size_t TextLayout::backspaceStart(size_t index) const {
    index = clamped(index);
    size_t p = paragraphOf(index);
    const Paragraph& para = paragraphs_[p];
    if (index <= para.start) return previousCursor(index);
    const Attrs& a = attrsOf(p);
    int c = a.charAt(index - para.start);
    if (c > 0 && c < a.count && a.attrs[c].backspace_deletes_character) return para.start + a.offsets[size_t(c - 1)];
    return previousCursor(index);
}

// Searches the index's paragraph and then the later ones, which begin at character 1 because no
// word ends at character 0. In "one two, three\nfour", 14 is the first paragraph's end, so the
// search moves on and returns 19.
size_t TextLayout::nextWordEnd(size_t index) const {
    index = clamped(index);
    for (size_t p = paragraphOf(index); p < paragraphs_.size(); ++p) {
        const Paragraph& para = paragraphs_[p];
        const Attrs& a = attrsOf(p);
        int from = index > para.start ? a.charAt(index - para.start) + 1 : 1;
        for (int c = from; c < a.count; ++c)
            if (a.attrs[c].is_word_end && para.start + a.offsets[size_t(c)] > index)
                return para.start + a.offsets[size_t(c)];
    }
    return text_.size();
}

// The mirror of nextWordEnd. The comparison is strict, so a caret already at a word's start goes
// on to the word before: in "one two, three\nfour", 15 leads to 9.
size_t TextLayout::previousWordStart(size_t index) const {
    index = clamped(index);
    for (size_t p = paragraphOf(index) + 1; p-- > 0;) {
        const Paragraph& para = paragraphs_[p];
        const Attrs& a = attrsOf(p);
        int from = index < para.end ? a.charAt(index - para.start) : a.count - 1;
        for (int c = from; c >= 0; --c)
            if (a.attrs[c].is_word_start && para.start + a.offsets[size_t(c)] < index)
                return para.start + a.offsets[size_t(c)];
    }
    return 0;
}

// At the point where a line wraps, the index counts as the start of the lower line, not the end of
// the upper one.
size_t TextLayout::lineStart(size_t index) const {
    index = clamped(index);
    size_t p = paragraphOf(index);
    const Paragraph& para = paragraphs_[p];
    int line = 0, x = 0;
    pango_layout_index_to_line_x(para.laid.layout.get(), int(index - para.start), 0, &line, &x);
    PangoLayoutLine* l = pango_layout_get_line_readonly(para.laid.layout.get(), line);
    return l ? para.start + size_t(l->start_index) : para.start;
}

size_t TextLayout::lineEnd(size_t index) const {
    index = clamped(index);
    size_t p = paragraphOf(index);
    const Paragraph& para = paragraphs_[p];
    PangoLayout* layout = para.laid.layout.get();
    int line = 0, x = 0;
    pango_layout_index_to_line_x(layout, int(index - para.start), 0, &line, &x);
    PangoLayoutLine* l = pango_layout_get_line_readonly(layout, line);
    if (!l) return para.end;
    // With "alpha bravo charlie" wrapped at each word, the second line has bytes 6 to 12, its last
    // being the space, so the result is 11. Returning 12 would put the caret on the line below.
    size_t end = para.start + size_t(l->start_index + l->length);
    // A wrapped line ends where the next begins; stop before the space it broke at.
    if (line + 1 < pango_layout_get_line_count(layout) && end > para.start + size_t(l->start_index) &&
        isSpace(text_, end - 1))
        end = previousCursor(end);
    return std::min(end, para.end);
}

// Moves by displayed lines, up for negative counts, and gives the text's start or end when it runs
// out of lines. The column x comes from the caller, so it can outlast a pass through shorter
// lines.
size_t TextLayout::moveLines(size_t index, int lines, double x) const {
    index = clamped(index);
    size_t p = paragraphOf(index);
    int line = 0, px = 0;
    pango_layout_index_to_line_x(paragraphs_[p].laid.layout.get(), int(index - paragraphs_[p].start), 0, &line, &px);
    long target = long(line) + lines;
    while (target < 0) {
        if (p == 0) return 0;
        --p;
        target += pango_layout_get_line_count(paragraphs_[p].laid.layout.get());
    }
    while (target >= pango_layout_get_line_count(paragraphs_[p].laid.layout.get())) {
        if (p + 1 >= paragraphs_.size()) return text_.size();
        target -= pango_layout_get_line_count(paragraphs_[p].laid.layout.get());
        ++p;
    }
    const Paragraph& para = paragraphs_[p];
    PangoLayout* layout = para.laid.layout.get();
    auto extents = linesOf(layout);
    const LineExtent& e = extents[size_t(target)];
    int i = 0, trailing = 0;
    pango_layout_xy_to_index(layout, int((x + para.laid.logical.minX()) * S), int((e.top + e.bottom) / 2), &i,
                             &trailing);
    i = advanced(pango_layout_get_text(layout), int(para.end - para.start), i, trailing);
    size_t result = para.start + size_t(i);
    size_t lineEndIndex = para.start + size_t(e.start + e.length);
    // On a wrapped line, the byte after its end already belongs to the next line. A column beyond
    // the text would land one line too low without this.
    if (size_t(target) + 1 < extents.size() && result >= lineEndIndex) result = lineEnd(para.start + size_t(e.start));
    return clamped(result);
}

// In "one two, three", index 7 is at the comma, but the character before it is a letter, so the
// word from 4 to 7 is taken.
std::pair<size_t, size_t> TextLayout::wordAround(size_t index) const {
    index = clamped(index);
    size_t p = paragraphOf(index);
    const Paragraph& para = paragraphs_[p];
    const Attrs& a = attrsOf(p);
    const int chars = int(a.offsets.size()) - 1;
    if (chars <= 0) return {para.start, para.end};
    auto wordChar = [&](int k) {
        if (k < 0 || k >= chars) return false;
        gunichar u = g_utf8_get_char(text_.data() + para.start + a.offsets[size_t(k)]);
        return g_unichar_isalnum(u) || g_unichar_ismark(u) || u == '_' || u == '\'';
    };
    int c = a.charAt(std::min(index, para.end) - para.start);
    if (index >= para.end) c = chars;
    // The character after the caret, or the one before it when that one ends a word.
    int k = wordChar(c) ? c : wordChar(c - 1) ? c - 1 : -1;
    // With no word on either side, the single cluster at the index is taken: index 8 in "one two,
    // three" gives the space, 8 to 9. At the end of the last paragraph it is the cluster before,
    // and at the end of an earlier one the range is empty.
    if (k < 0) {
        size_t at = std::min(index, para.end == para.start ? para.end : previousCursor(nextCursor(index)));
        return {at, at < para.end ? nextCursor(at) : at};
    }
    int s = k, e = k + 1;
    while (s > 0 && !a.attrs[s].is_word_start) --s;
    while (e < chars && !a.attrs[e].is_word_end) ++e;
    return {para.start + a.offsets[size_t(s)], para.start + a.offsets[size_t(e)]};
}

// The range leaves out the line break that follows.
std::pair<size_t, size_t> TextLayout::paragraphAround(size_t index) const {
    const Paragraph& para = paragraphs_[paragraphOf(clamped(index))];
    return {para.start, para.end};
}

// A point above the text counts as on the first line and one below as on the last. Spacing between
// paragraphs belongs to the paragraph above it.
size_t TextLayout::indexAt(Point pt) const {
    size_t p = 0;
    while (p + 1 < paragraphs_.size() && pt.y >= paragraphs_[p + 1].y) ++p;
    const Paragraph& para = paragraphs_[p];
    PangoLayout* layout = para.laid.layout.get();
    double y = std::clamp(pt.y - para.y, 0.0, std::max(0.0, para.height - 0.01));
    int i = 0, trailing = 0;
    pango_layout_xy_to_index(layout, int((pt.x + para.laid.logical.minX()) * S),
                             int((y + para.laid.logical.minY()) * S), &i, &trailing);
    i = advanced(pango_layout_get_text(layout), int(para.end - para.start), i, trailing);
    size_t result = para.start + size_t(i);
    // A click past the end of a wrapped line puts the caret on that line, not the next.
    int line = 0, x = 0;
    // Compares the line that holds the hit index with the line under the point. If they differ,
    // the wrapped line under the point wins and the caret goes to its end.
    pango_layout_index_to_line_x(layout, i, 0, &line, &x);
    auto extents = linesOf(layout);
    for (size_t l = 0; l + 1 < extents.size(); ++l) {
        double top = extents[l].top / S - para.laid.logical.minY(),
               bottom = extents[l].bottom / S - para.laid.logical.minY();
        if (y >= top && y < bottom && int(l) != line) result = lineEnd(para.start + size_t(extents[l].start));
    }
    return clamped(result);
}

// The rectangle has no width, leaving the caret's thickness to whoever draws it. Taking off the
// logical origin makes x and y count from the layout's own top left, the space indexAt() reads.
Rect TextLayout::caretRect(size_t index) const {
    index = clamped(index);
    const Paragraph& para = paragraphs_[paragraphOf(index)];
    PangoRectangle strong;
    pango_layout_get_cursor_pos(para.laid.layout.get(), int(index - para.start), &strong, nullptr);
    return {strong.x / S - para.laid.logical.minX(), para.y + strong.y / S - para.laid.logical.minY(), 0,
            std::max(strong.height / S, lineHeight_ * 0.5)};
}

// Accepts the ends in either order and returns nothing for an empty range. Selecting 2 to 15 in
// "alpha bravo\ncharlie" gives three rectangles: 2 to 11, the line break, and 12 to 15.
std::vector<Rect> TextLayout::selectionRects(size_t from, size_t to) const {
    std::vector<Rect> out;
    if (from > to) std::swap(from, to);
    from = clamped(from), to = clamped(to);
    if (from == to) return out;
    for (size_t p = paragraphOf(from); p < paragraphs_.size() && paragraphs_[p].start <= to; ++p) {
        const Paragraph& para = paragraphs_[p];
        PangoLayout* layout = para.laid.layout.get();
        const Rect& lg = para.laid.logical;
        auto extents = linesOf(layout);
        for (size_t l = 0; l < extents.size(); ++l) {
            size_t ls = para.start + size_t(extents[l].start), le = ls + size_t(extents[l].length);
            size_t s = std::max(from, ls), e = std::min(to, le);
            double top = para.y + extents[l].top / S - lg.minY(), bottom = para.y + extents[l].bottom / S - lg.minY();
            if (s < e) {
                // Text of mixed direction can be contiguous in bytes yet split on screen, so Pango
                // returns several pairs of left and right edges. The array is ours to free; it
                // stays null, which g_free accepts, when there is no line.
                int* ranges = nullptr;
                int n = 0;
                if (PangoLayoutLine* line = pango_layout_get_line_readonly(layout, int(l)))
                    pango_layout_line_get_x_ranges(line, int(s - para.start), int(e - para.start), &ranges, &n);
                for (int r = 0; r < n; ++r)
                    out.push_back(
                        {ranges[2 * r] / S - lg.minX(), top, (ranges[2 * r + 1] - ranges[2 * r]) / S, bottom - top});
                g_free(ranges);
            }
            // A selected line break shows as a sliver after the line's end.
            if (l + 1 == extents.size() && to > para.end && from <= para.end && !oneLine_)
                out.push_back({extents[l].right / S - lg.minX(), top, lineHeight_ * 0.3, bottom - top});
        }
    }
    return out;
}

// The visible rectangle is in the layout's own space, before origin is added. Paragraphs are
// stored from top to bottom, so the first one below it ends the loop.
void TextLayout::draw(cairo_t* cr, Point origin, const Rect& visible) const {
    for (const auto& para : paragraphs_) {
        if (para.y + para.height < visible.minY()) continue;
        if (para.y > visible.maxY()) break;
        cairo_move_to(cr, origin.x - para.laid.logical.minX(), origin.y + para.y - para.laid.logical.minY());
        pango_cairo_show_layout(cr, para.laid.layout.get());
    }
}

}  // namespace pelko::ui
