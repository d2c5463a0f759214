// What a text field or editor keeps between frames while the user edits it: the text as
// typed, the selection, the goal column of vertical moves, the scroll position and the undo
// history. The host keeps one per field identity; the commands here change it the way the
// keys and the edit menu ask, through the field's TextLayout for every move.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/text_layout.h"

namespace pelko::ui {

struct TextSelection {
    size_t anchor = 0, caret = 0;  // byte indexes; the caret is the end that moves
    size_t lower() const { return anchor < caret ? anchor : caret; }
    size_t upper() const { return anchor < caret ? caret : anchor; }
    bool isEmpty() const { return anchor == caret; }
    bool operator==(const TextSelection&) const = default;
};

enum class TextMotion { left, right, wordLeft, wordRight, lineStart, lineEnd, start, end, up, down, pageUp, pageDown };
enum class TextLines { one, many };

class TextEditState {
public:
    TextEditState(TextLines lines, TextStyle style) : lines_(lines), style_(std::move(style)) {}

    const std::string& text() const { return text_; }
    const TextSelection& selection() const { return selection_; }
    TextLines lines() const { return lines_; }

    // The text the view gave. A text that differs from the last one given, and from what was
    // typed, is a change from outside: it replaces the text and the caret goes to its end.
    // Returns whether it was such a change.
    bool adopt(const std::string& bound);
    // The style and width the text is laid out with (a change rebuilds the layout).
    void setGeometry(const TextStyle& style, std::optional<double> wrapWidth);
    const TextLayout& layout() const;

    // Editing. Each returns whether the text changed; moves return whether the selection did.
    bool insert(std::string typed);  // typed text, or pasted text (a paste breaks the typing group)
    bool paste(std::string text);
    bool deleteBackward(bool word);
    bool deleteForward(bool word);
    bool cut(std::string& removed);
    bool move(TextMotion motion, bool extend, double pageHeight = 0);
    void selectAll();
    void setCaret(size_t index, bool extend);
    void select(size_t from, size_t to);
    std::string selectedText() const;
    bool undo();
    bool redo();
    bool canUndo() const { return !undo_.empty(); }
    bool canRedo() const { return !redo_.empty(); }

    // View state kept with the edits: how far the text is scrolled (x for one line, y for many),
    // and whether the next draw should bring the caret into view.
    double scroll = 0;
    bool revealCaret = true;
    double lastActivity = 0;  // uptime of the last edit or move: the caret shows solid after it
    bool focused = false;     // the host's keyboard focus is on this field
    bool keyWindow = true;    // and its window has the keyboard
    std::optional<uint64_t> focusCount;  // the count of focus requests at the last layout

    static constexpr size_t undoLimit = 200;

private:
    struct Change {
        size_t at;
        std::string removed, inserted;
        TextSelection before, after;
        enum class Kind { typing, deleting, other } kind;
    };
    bool replace(size_t from, size_t to, std::string with, Change::Kind kind);
    std::string cleaned(std::string text) const;
    void record(Change change);
    void apply(const Change& change, bool forward);

    TextLines lines_;
    TextStyle style_;
    std::optional<double> wrap_;
    std::string text_, bound_;
    bool adopted_ = false;
    TextSelection selection_;
    std::optional<double> goalX_;
    std::vector<Change> undo_, redo_;
    size_t undoBytes_ = 0;
    bool typingOpen_ = false;  // the last change was typing that the next keystroke may join
    mutable std::optional<TextLayout> layout_;
};

}  // namespace pelko::ui
