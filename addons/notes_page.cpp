/*
 * noteContent is handed to Observing as a builder over the model, so the placeholder and the
 * notice are chosen from the note's state each time it is called. Typing goes through the binding
 * into notes.text, and the page's disappearing flushes the model.
 */
#include "addons/notes_page.h"

#include "platform/ui/text_field.h"

namespace pelko {

using namespace ui;

namespace {

View noteContent(QuickNotes& notes) {
    View editor =
        TextEditor(TextBinding::to(notes.text))
            .font(Font::system(13))
            .foregroundStyle(ui::Color::white)
            .tint(ui::Color::yellow)
            .accessibilityLabel("Note")
            .padding(EdgeInsets{8, 6, 8, 6})
            .background(RoundedRectangle(12, RoundedCornerStyle::continuous).fill(ui::Color::white.opacity(0.08)));
    Views layers{editor};
    // The placeholder lies over the editor, so it takes no hits and lets a click through to the
    // text below.
    if (notes.text->empty())
        layers.push_back(Text(NotesPage::placeholder)
                             .font(Font::system(13))
                             .foregroundStyle(ui::Color::white.opacity(0.35))
                             .padding(EdgeInsets{8, 11, 0, 0})
                             .allowsHitTesting(false)
                             .accessibilityHidden(true));
    View page = ZStack(Alignment::topLeading, std::move(layers));
    if (notes.unreadable.get()) {
        std::string name = notes.file().filename().string();
        page = VStack(6, HorizontalAlignment::leading,
                      {page, Text(name + " couldn't be read, so it is left as it is. A new note puts it aside.")
                                 .font(Font::system(11))
                                 .foregroundStyle(ui::Color::orange)
                                 .lineLimit(2)});
    }
    return page;
}

}  // namespace

View NotesPage::body() const {
    // The closures hold this pointer and a copy of requestClose, not the page itself, which may be
    // a temporary. The QuickNotes must outlive the view.
    QuickNotes* model = &notes;
    std::function<void()> close = requestClose;
    return Observing(notes, [model] { return noteContent(*model); })
        .onExitCommand([close] {
            // Calling an empty std::function would throw.
            if (close) close();
        })
        .onDisappear([model] { model->flush(); });
}

}  // namespace pelko
