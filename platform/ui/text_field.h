// Text input: `TextField` (one line, with a placeholder) and `TextEditor` (many lines that
// wrap and scroll), bound to a model's text. Both set their text with Pango in the font of the
// environment and take the keyboard when their host gives them the focus (a click,
// `.focusOnAppear()`, or `.focusWhenRaised(count)` once the count has grown): caret and
// selection by mouse and keys, moves by character, word and line, undo and redo, and the edit
// menu's copy, cut, paste and select all, which reach the focused field through the main menu's
// key equivalents (Control on Linux).
//
// What the user is typing lives in the host (by the field's identity) and reaches the model
// through the binding at every change; a change of the model's text from outside replaces it.
#pragma once

#include <functional>
#include <string>

#include "platform/ui/binding.h"
#include "platform/ui/view.h"

namespace pelko::ui {

using TextBinding = Binding<std::string>;

View TextField(std::string placeholder, TextBinding text);
View TextEditor(TextBinding text);

// Environment keys the fields read (set through the View modifiers below).
struct SubmitActionKey {
    using Value = std::function<void()>;
    static Value defaultValue() { return {}; }
};
struct ExitCommandKey {
    using Value = std::function<void()>;
    static Value defaultValue() { return {}; }
};
struct FocusOnAppearKey {
    using Value = bool;
    static Value defaultValue() { return false; }
};
struct FocusCountKey {
    using Value = std::optional<uint64_t>;
    static Value defaultValue() { return std::nullopt; }
};
struct TintKey {
    using Value = std::optional<Color>;
    static Value defaultValue() { return std::nullopt; }
};
// The edit state's text style, and where the editor's text sits inside its frame.
inline constexpr double kEditorLinePadding = 5;

}  // namespace pelko::ui
