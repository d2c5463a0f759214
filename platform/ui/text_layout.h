// The editing geometry of a text: its paragraphs laid out by Pango (wrapped to a width, or on
// one line), with the caret positions, words and lines Pango finds in them. Text fields and
// editors move, select and hit-test through it. Indexes are byte offsets into the UTF-8 text
// and always fall on one of Pango's cursor positions (never inside a character or a cluster).
//
// Each paragraph is laid out on its own through the text engine's cache, so a change in one
// paragraph of a long text lays out only that paragraph again.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/text_engine.h"

typedef struct _cairo cairo_t;

namespace pelko::ui {

class TextLayout {
public:
    // width: wrap at it (an editor); none: one line that never wraps (a field).
    TextLayout(std::string text, const TextStyle& style, std::optional<double> width);

    const std::string& text() const { return text_; }
    // The laid-out size; an empty text has the height of one line.
    Size size() const { return size_; }
    double lineHeight() const { return lineHeight_; }

    // The index nearest a point (in the layout's space, origin at its top left).
    size_t indexAt(Point p) const;
    // The caret's rectangle at an index: its x, the top of its line and the line's height.
    Rect caretRect(size_t index) const;
    // The rectangles that cover the text between two indexes, line by line.
    std::vector<Rect> selectionRects(size_t from, size_t to) const;

    // Movement, all clamped to the text.
    size_t nextCursor(size_t index) const;
    size_t previousCursor(size_t index) const;
    // Where a backspace at the index deletes from: one character back in scripts whose
    // clusters are typed a character at a time, else the cluster.
    size_t backspaceStart(size_t index) const;
    size_t nextWordEnd(size_t index) const;
    size_t previousWordStart(size_t index) const;
    size_t lineStart(size_t index) const;  // of the visual line the caret is on
    size_t lineEnd(size_t index) const;
    // Up or down by whole lines, keeping to the given x (the goal a run of moves keeps).
    size_t moveLines(size_t index, int lines, double x) const;
    // The word around an index (for a double click), or the character there when it is no word.
    std::pair<size_t, size_t> wordAround(size_t index) const;
    // The paragraph around an index, without its line break (for a triple click).
    std::pair<size_t, size_t> paragraphAround(size_t index) const;
    // The nearest cursor position at or before the index.
    size_t clamped(size_t index) const;

    // Draws the paragraphs that meet the visible rectangle (layout space), with the layout's
    // top left at origin, in the current source.
    void draw(cairo_t* cr, Point origin, const Rect& visible) const;

private:
    struct Paragraph {
        size_t start, end;  // bytes of the text, the line break after it excluded
        LaidOutParagraph laid;
        double y, height;
    };
    size_t paragraphOf(size_t index) const;
    // Pango's character attributes of a paragraph and the byte offset of each character.
    struct Attrs;
    const Attrs& attrsOf(size_t paragraph) const;

    std::string text_;
    std::vector<Paragraph> paragraphs_;
    mutable std::vector<std::shared_ptr<Attrs>> attrs_;
    Size size_;
    double lineHeight_ = 0;
    bool oneLine_;
};

}  // namespace pelko::ui
