/*
 * Offers a one-line field that saves a follow-up to the reminders list, and a closing panel that
 * wraps the same field with a heading and a Done button. The field first looks at the access
 * status: without full access it shows a row that asks for it, and otherwise the text entry.
 * Return and the Add button both go through one function, which trims the text, hands it to the
 * list and waits for the answer. The typed text and the last saved title live in a shared state
 * object, which outlasts the views that are rebuilt around it.
 */
#include "addons/small_button.h"
#include "moments/moment_row.h"
#include "moments/moments_page.h"
#include "more_addons/reminders_list.h"
#include "platform/ui/animation.h"
#include "platform/ui/text_field.h"
#include "platform/utf8.h"

namespace pelko {

using namespace ui;

namespace {

// What the field keeps while it is on screen: the text being typed and the last one added.
struct FieldState : ObservableObject {
    Published<std::string> text{this};
    Published<std::optional<std::string>> added{this};
};

// Takes the state weakly because the answer may come after the field has left the screen. A state
// that is gone counts as empty text, so nothing is added.
void add(RemindersList& list, const std::weak_ptr<FieldState>& field) {
    auto state = field.lock();
    const std::string title = state ? platform::trimmed(state->text.get()) : "";
    // Text of spaces alone is trimmed to nothing and stops here, so it never reaches the list and
    // stays in the field.
    if (title.empty()) return;
    // What was typed stays until the store has it.
    list.add(title, [field, title](bool saved) {
        auto state = field.lock();
        // When saving failed, the text is left in place and no confirmation appears, so the user
        // can submit it again.
        if (!state || !saved) return;
        withAnimation([&] { state->added = title; });
        state->text = std::string();
    });
}

}  // namespace

View FollowUpField::body() const {
    RemindersList* list = &context->reminders;
    // The closure carries a copy of this small view, since it is run again on later changes of the
    // list, when the original may be gone. The refresh waits for the view to appear, which keeps
    // building it free of side effects.
    return Observing(*list, [field = *this] { return field.content(); }).onAppear([list] { list->refresh(); });
}

View FollowUpField::content() const {
    RemindersList* list = &context->reminders;
    if (list->status.get() != platform::CalendarAccess::fullAccess) {
        // Only an undecided status can still lead to a system prompt, hence "Allow". Any other
        // status short of full access has to be changed in the settings.
        const bool ask = list->status.get() == platform::CalendarAccess::notDetermined;
        return MomentRow{"checklist", ui::Color::white.opacity(0.6), "Keep follow-ups in Reminders", "",
                         SmallButton{ask ? "Allow" : "Open Settings", std::nullopt, false, ui::Color::orange,
                                     [list] { list->requestAccessOrOpenSettings(); }}
                             .body()}
            .body();
    }
    auto c = context;
    const std::string placeholder = prompt;
    return Stateful<FieldState>(
        "moments.follow-up", [] { return std::make_shared<FieldState>(); },
        [list, c, placeholder](const std::shared_ptr<FieldState>& state) {
            FieldState* s = state.get();
            // The handlers below are kept by views that belong to this state. Holding it weakly
            // there avoids a cycle that would keep the state alive after the field has gone.
            std::weak_ptr<FieldState> field = state;
            Views entry{SystemImage("plus.circle.fill").foregroundStyle(ui::Color::blue),
                        TextField(placeholder, Binding<std::string>::to(s->text))
                            .onSubmit([list, field] { add(*list, field); })
                            .onExitCommand([c] { c->close(); })};
            // The test is on the raw text, so a single space already shows the button, though
            // adding would then do nothing.
            if (!s->text->empty())
                entry.push_back(SmallButton{
                    "Add", std::nullopt, true, ui::Color::blue, [list, field] {
                        add(*list, field);
                    }}.body());
            Views column{
                HStack(VerticalAlignment::center, 8, entry)
                    .font(Font::system(13))
                    .padding(EdgeInsets{0, 10, 0, 4})
                    .frame({.height = 34})
                    .background(
                        RoundedRectangle(11, RoundedCornerStyle::continuous).fill(ui::Color::white.opacity(0.09)))};
            // This line stays until another title is saved, since typing or clearing the text does
            // not reset it.
            if (auto& added = s->added.get())
                column.push_back(HStack(VerticalAlignment::center, 4,
                                        {SystemImage("checkmark"),
                                         Text("Added \u201c" + *added + "\u201d to Reminders").lineLimit(1)})
                                     .font(Font::system(11))
                                     .foregroundStyle(ui::Color::green)
                                     .accessibilityLabel("Added \u201c" + *added + "\u201d to Reminders"));
            return VStack(HorizontalAlignment::leading, 4, column);
        });
}

View FollowUpMoment::body() const {
    Views heading{Text("Anything to follow up?").font(Font::system(15, FontWeight::semibold))};
    if (title)
        heading.push_back(
            Text(*title).font(Font::system(12)).foregroundStyle(ui::Color::white.opacity(0.55)).lineLimit(1));
    auto c = context;
    return VStack(
        HorizontalAlignment::center, 10,
        {Spacer(0), SystemImage("text.badge.checkmark").font(Font::system(22)).foregroundStyle(ui::Color::blue),
         VStack(HorizontalAlignment::center, 2, heading)
             .accessibilityLabel(title ? "Anything to follow up?, " + *title : "Anything to follow up?"),
         FollowUpField{context, "Send the photos, book the table\u2026"}.body(),
         SmallButton{"Done", std::nullopt, false, ui::Color::orange,
                     [c] {
                         // The moment is ended before the panel closes. Both calls go through the
                         // copied context, as the view itself may be gone when the button is
                         // pressed.
                         c->moments.finish();
                         c->close();
                     }}
             .body(),
         Spacer(0)});
}

}  // namespace pelko
