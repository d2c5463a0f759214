// Inside the view kit: what a text field or editor offers the host that has the keyboard
// focus on it (the host keeps the focus by identity and hands keys, clicks and edit actions
// to the field under it). Points are in the field's own space, origin at its top left.
#pragma once

#include <string>

#include "platform/ui/interaction.h"

namespace pelko::ui {

class TextInput {
public:
    virtual ~TextInput() = default;
    // A press at the point: one click places the caret, two take the word, three the line.
    virtual void pointerDown(Point local, int clickCount, bool extend, double now) = 0;
    virtual void pointerDragged(Point local, double now) = 0;
    // A key while the field has the focus; false when the field has no use for it.
    virtual bool key(const KeyPress& press, double now) = 0;
    // The edit menu's actions ("copy", "cut", "paste", "selectAll", "undo", "redo").
    virtual bool respondsTo(const std::string& action) const = 0;
    virtual bool perform(const std::string& action, double now) = 0;
    virtual void focusChanged(bool focused, double now) = 0;
    virtual void keyWindowChanged(bool key) = 0;
    // For assistive technologies.
    virtual std::string placeholder() const = 0;
    virtual std::string value() const = 0;
};

}  // namespace pelko::ui
