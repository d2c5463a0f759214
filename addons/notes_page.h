// The quick-notes page: one text editor over the note, with its placeholder while the note is
// empty. Escape closes the notch; the page going away saves a pending change at once. A note
// file that could not be read is named on the page, so an empty editor is not taken for it.
#pragma once

#include <functional>

#include "addons/quick_notes.h"
#include "platform/ui/view.h"

namespace pelko {

struct NotesPage {
    QuickNotes& notes;
    // The view model's requestClose: closes the notch.
    std::function<void()> requestClose;

    ui::View body() const;

    static constexpr const char* placeholder = "Click and start typing";
};

}  // namespace pelko
