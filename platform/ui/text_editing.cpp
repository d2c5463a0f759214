/*
 * Applies typing, pasting, deleting, caret moves and undo to one field's text. Edits pass through
 * replace(), which clamps the range, swaps the bytes, places the caret and hands a Change to
 * record(); undo() and redo() move Changes between two stacks and replay them with apply().
 * Positions are byte offsets into text_, and caret moves ask the lazily built layout for theirs.
 * Two pieces of state link the calls: typingOpen_ lets the next keystroke join the last undo
 * entry, and goalX_ keeps the column across vertical moves, so whatever breaks such a sequence has
 * to reset them.
 */
#include "platform/ui/text_editing.h"

#include <algorithm>
#include <cmath>

#include "platform/utf8.h"

namespace pelko::ui {

using platform::repairedUTF8;

namespace {
// Counts removed plus inserted bytes over the undo entries. The newest entry is kept even when it
// exceeds this alone.
constexpr size_t kUndoBytes = 64u << 20;  // a few large pastes, not every one of them
}

// Tells an outside change from the view merely lagging behind. Say "a" was bound and the user
// typed "ab": a further call with "a" equals bound_ and does nothing, and a later "ab" equals
// text_, so the caret and the undo history stay. A call with "xyz" matches neither and replaces
// the text.
bool TextEditState::adopt(const std::string& bound) {
    if (!adopted_) {
        adopted_ = true;
        // bound_ keeps the text exactly as given, before repair. Compared with the repaired text
        // instead, a value with broken UTF-8 would look like a new change on each call.
        bound_ = bound;
        text_ = repairedUTF8(bound);
        selection_ = {text_.size(), text_.size()};
        // A page of text opens at its start; the caret waits at the end until it moves or
        // the user types.
        if (lines_ == TextLines::many) revealCaret = false;
        return false;
    }
    if (bound == bound_) return false;
    bound_ = bound;
    if (bound == text_) return false;  // the model caught up with what was typed
    text_ = repairedUTF8(bound);
    selection_ = {text_.size(), text_.size()};
    // The recorded changes hold offsets into the text just replaced, so replaying them on the new
    // one would cut at the wrong places.
    undo_.clear();
    redo_.clear();
    undoBytes_ = 0;
    typingOpen_ = false;
    goalX_.reset();
    revealCaret = true;
    return true;
}

// The width is dropped for a single line before the comparison, so resizing such a field doesn't
// rebuild its layout.
void TextEditState::setGeometry(const TextStyle& style, std::optional<double> wrapWidth) {
    if (lines_ == TextLines::one) wrapWidth.reset();
    if (style == style_ && wrapWidth == wrap_) return;
    style_ = style;
    wrap_ = wrapWidth;
    layout_.reset();
}

// Rebuilt on demand when the text has moved on, so edits needn't reset it themselves. A reference
// obtained here ends with the next rebuild: fetch it again after changing the text or the
// geometry.
const TextLayout& TextEditState::layout() const {
    if (!layout_ || layout_->text() != text_)
        layout_.emplace(text_, style_, lines_ == TextLines::one ? std::nullopt : wrap_);
    return *layout_;
}

// Turns "\r\n" and a lone "\r" into one break, which becomes a space in a one-line field: "a\r\nb"
// gives "a b" there. Going byte by byte can't split a character, since the bytes of multi-byte
// UTF-8 are all 0x80 or above. The unsigned cast matters for those: as negative chars they would
// pass for control characters and be dropped.
std::string TextEditState::cleaned(std::string text) const {
    text = repairedUTF8(text);
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '\r') {
            if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
            c = '\n';
        }
        if (c == '\n') {
            out += lines_ == TextLines::one ? ' ' : '\n';
            continue;
        }
        // Other control characters have no glyph and no use in a note or a field.
        if (static_cast<unsigned char>(c) < 0x20 && c != '\t') continue;
        if (c == 0x7F) continue;
        out += c;
    }
    return out;
}

// Starts a new undo entry or extends the last one. typingOpen_ must still describe the previous
// edit here, which is why replace() updates it after this call. A joined entry keeps its first
// `before`, so one undo returns to the selection from before the whole run.
void TextEditState::record(Change change) {
    redo_.clear();
    if (!undo_.empty() && typingOpen_) {
        Change& last = undo_.back();
        // Typing joins when it starts where the last insertion ended: "a" at 5 and then "b" at 6
        // become "ab" at 5. Typing over a selection removes text and therefore opens an entry of
        // its own, which later keystrokes can extend.
        if (change.kind == Change::Kind::typing && last.kind == Change::Kind::typing && change.removed.empty() &&
            last.at + last.inserted.size() == change.at) {
            last.inserted += change.inserted;
            last.after = change.after;
            undoBytes_ += change.inserted.size();
            return;
        }
        if (change.kind == Change::Kind::deleting && last.kind == Change::Kind::deleting && change.inserted.empty()) {
            // Backspace moves leftwards, so the new piece goes in front. In "abc", removing "c" at
            // 2 and then "b" at 1 gives "bc" at 1.
            if (change.at + change.removed.size() == last.at) {
                last.removed = change.removed + last.removed;
                last.at = change.at;
                last.after = change.after;
                undoBytes_ += change.removed.size();
                return;
            }
            // Forward delete stays at one offset while the text closes up behind it, so the new
            // piece goes at the end.
            if (change.at == last.at) {
                last.removed += change.removed;
                last.after = change.after;
                undoBytes_ += change.removed.size();
                return;
            }
        }
    }
    undoBytes_ += change.removed.size() + change.inserted.size();
    undo_.push_back(std::move(change));
    // Drops the oldest entries first. The subtraction is capped because undoBytes_ is unsigned and
    // would wrap round below zero.
    while (undo_.size() > undoLimit || (undoBytes_ > kUndoBytes && undo_.size() > 1)) {
        undoBytes_ -= std::min(undoBytes_, undo_.front().removed.size() + undo_.front().inserted.size());
        undo_.erase(undo_.begin());
    }
}

// The one way text is edited outside undo, redo and adopt(). Replacing nothing with nothing
// returns false before anything is recorded, so a delete that finds no text leaves no empty undo
// step.
bool TextEditState::replace(size_t from, size_t to, std::string with, Change::Kind kind) {
    from = std::min(from, text_.size());
    to = std::clamp(to, from, text_.size());
    if (from == to && with.empty()) return false;
    Change change{from, text_.substr(from, to - from), std::move(with), selection_, {}, kind};
    change.after = {from + change.inserted.size(), from + change.inserted.size()};
    text_.replace(from, to - from, change.inserted);
    // Text put before a combining mark joins it into one cluster: the caret goes after both.
    const TextLayout& l = layout();
    // Corrected before the change is recorded, so that a redo puts the caret at this position too.
    if (size_t at = change.after.caret; l.clamped(at) != at) change.after = {l.nextCursor(l.clamped(at)), l.nextCursor(l.clamped(at))};
    selection_ = change.after;
    record(std::move(change));
    typingOpen_ = kind != Change::Kind::other;
    goalX_.reset();
    revealCaret = true;
    return true;
}

// Relies on the text being just as the change left it, or found it when going forward, because it
// replaces by length without comparing the bytes. The strict last-in, first-out order of the two
// stacks provides that.
void TextEditState::apply(const Change& c, bool forward) {
    if (forward) {
        text_.replace(c.at, c.removed.size(), c.inserted);
        selection_ = c.after;
    } else {
        text_.replace(c.at, c.inserted.size(), c.removed);
        selection_ = c.before;
    }
    selection_.anchor = std::min(selection_.anchor, text_.size());
    selection_.caret = std::min(selection_.caret, text_.size());
    typingOpen_ = false;
    goalX_.reset();
    revealCaret = true;
}

// Input that cleaning leaves empty returns false and keeps the selection; paste() instead deletes
// the selection in that case.
bool TextEditState::insert(std::string typed) {
    typed = cleaned(std::move(typed));
    if (typed.empty()) return false;
    return replace(selection_.lower(), selection_.upper(), std::move(typed), Change::Kind::typing);
}

bool TextEditState::paste(std::string text) {
    text = cleaned(std::move(text));
    if (text.empty() && selection_.isEmpty()) return false;
    return replace(selection_.lower(), selection_.upper(), std::move(text), Change::Kind::other);
}

// Removing a selection is an undo step of its own, while single deletions may join into one. If
// the layout answers with the caret itself, the range is empty and replace() returns false.
bool TextEditState::deleteBackward(bool word) {
    if (!selection_.isEmpty()) return replace(selection_.lower(), selection_.upper(), {}, Change::Kind::other);
    size_t caret = selection_.caret;
    size_t start = word ? layout().previousWordStart(caret) : layout().backspaceStart(caret);
    return replace(start, caret, {}, Change::Kind::deleting);
}

bool TextEditState::deleteForward(bool word) {
    if (!selection_.isEmpty()) return replace(selection_.lower(), selection_.upper(), {}, Change::Kind::other);
    size_t caret = selection_.caret;
    size_t end = word ? layout().nextWordEnd(caret) : layout().nextCursor(caret);
    return replace(caret, end, {}, Change::Kind::deleting);
}

// The text is copied out before it is removed. Without a selection the caller's string stays
// untouched.
bool TextEditState::cut(std::string& removed) {
    if (selection_.isEmpty()) return false;
    removed = selectedText();
    return replace(selection_.lower(), selection_.upper(), {}, Change::Kind::other);
}

std::string TextEditState::selectedText() const {
    return text_.substr(selection_.lower(), selection_.upper() - selection_.lower());
}

// Works out the target offset and then moves either the caret alone or both ends. Even a move that
// goes nowhere ends the typing group and asks for the caret to be shown.
bool TextEditState::move(TextMotion motion, bool extend, double pageHeight) {
    const TextLayout& l = layout();
    const TextSelection before = selection_;
    typingOpen_ = false;
    revealCaret = true;
    const bool vertical = motion == TextMotion::up || motion == TextMotion::down || motion == TextMotion::pageUp ||
                          motion == TextMotion::pageDown;
    if (!vertical) goalX_.reset();
    // An arrow on a selection without Shift lands on the selection's side.
    if (!extend && !selection_.isEmpty() && (motion == TextMotion::left || motion == TextMotion::right)) {
        // With anchor 8 and caret 3, left lands on 3 and right on 8, without a further step. Other
        // motions start from the caret.
        size_t at = motion == TextMotion::left ? selection_.lower() : selection_.upper();
        selection_ = {at, at};
        return true;
    }
    const size_t caret = selection_.caret;
    size_t to = caret;
    // In a one-line field up goes to the start and down to the end. Otherwise the first vertical
    // move stores the caret's x and the following ones reuse it, so passing through a short line
    // doesn't lose the column.
    auto lines = [&](int n) {
        if (lines_ == TextLines::one) return n < 0 ? size_t(0) : l.text().size();
        if (!goalX_) goalX_ = l.caretRect(caret).minX();
        return l.moveLines(caret, n, *goalX_);
    };
    // One line less than fits, so a line of context remains: 200 high with lines of 20 gives 9.
    // The default height of 0 gives one line, and the lower bound on the line height avoids a
    // division by zero.
    const int page = std::max(1, int(std::floor(pageHeight / std::max(1.0, l.lineHeight()))) - 1);
    switch (motion) {
        case TextMotion::left:
            to = l.previousCursor(caret);
            break;
        case TextMotion::right:
            to = l.nextCursor(caret);
            break;
        case TextMotion::wordLeft:
            to = l.previousWordStart(caret);
            break;
        case TextMotion::wordRight:
            to = l.nextWordEnd(caret);
            break;
        case TextMotion::lineStart:
            to = l.lineStart(caret);
            break;
        case TextMotion::lineEnd:
            to = l.lineEnd(caret);
            break;
        case TextMotion::start:
            to = 0;
            break;
        case TextMotion::end:
            to = l.text().size();
            break;
        case TextMotion::up:
            to = lines(-1);
            break;
        case TextMotion::down:
            to = lines(1);
            break;
        case TextMotion::pageUp:
            to = lines(-page);
            break;
        case TextMotion::pageDown:
            to = lines(page);
            break;
    }
    if (extend)
        selection_.caret = to;
    else
        selection_ = {to, to};
    return !(selection_ == before);
}

void TextEditState::selectAll() {
    select(0, text_.size());
}

void TextEditState::setCaret(size_t index, bool extend) {
    index = layout().clamped(index);
    if (extend)
        selection_.caret = index;
    else
        selection_ = {index, index};
    typingOpen_ = false;
    goalX_.reset();
    revealCaret = true;
}

// `from` becomes the anchor and `to` the caret, in either order; both are first brought to
// positions the layout accepts.
void TextEditState::select(size_t from, size_t to) {
    const TextLayout& l = layout();
    selection_ = {l.clamped(from), l.clamped(to)};
    typingOpen_ = false;
    goalX_.reset();
    revealCaret = true;
}

bool TextEditState::undo() {
    if (undo_.empty()) return false;
    Change c = std::move(undo_.back());
    undo_.pop_back();
    apply(c, false);
    redo_.push_back(std::move(c));
    return true;
}

// Pushes straight onto the undo stack. Going through record() would clear the remaining redo
// entries and might join this change to its neighbour.
bool TextEditState::redo() {
    if (redo_.empty()) return false;
    Change c = std::move(redo_.back());
    redo_.pop_back();
    apply(c, true);
    undo_.push_back(std::move(c));
    return true;
}

}  // namespace pelko::ui
