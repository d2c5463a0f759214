/*
 * Draws the reminders held by a RemindersList that the page refers to but does not own. `body`
 * wraps `content` in an observer of that model and has it refresh when the view appears; `content`
 * then chooses between an access prompt and the rows with the entry field beneath. Ticks, new
 * titles and access requests go to the model, and a change there runs `content` again.
 */
#include "more_addons/reminders_page.h"

#include <cmath>

#include "addons/empty_page.h"
#include "addons/small_button.h"
#include "core/platform_words.h"
#include "platform/locale_text.h"
#include "platform/time_zone.h"
#include "platform/ui/text_field.h"

namespace pelko {

using namespace ui;

namespace {

using Access = platform::CalendarAccess;

// What the user is typing in the new-reminder field, kept by the host while the page shows.
struct Draft : ObservableObject {
    Published<std::string> text{this};
};

// The submit handler holds a plain pointer to the draft, so it relies on the host keeping the
// draft alive as long as the field. `requestClose` may be empty, hence the test before the call.
View NewReminderField(RemindersList& list, const std::function<void()>& requestClose) {
    return Stateful<Draft>(
        "reminders-new", [] { return std::make_shared<Draft>(); },
        [&list, requestClose](const std::shared_ptr<Draft>& draft) {
            Draft* d = draft.get();
            return HStack(VerticalAlignment::center, 8,
                          {SystemImage("plus.circle.fill").foregroundStyle(ui::Color::blue),
                           TextField("New reminder", Binding<std::string>::to(draft->text))
                               .onSubmit([&list, d] {
                                   // Whatever the model made of it, the field starts again empty.
                                   list.add(d->text.get());
                                   d->text = "";
                               })
                               .onExitCommand([requestClose] {
                                   if (requestClose) requestClose();
                               })})
                .font(Font::system(13))
                .padding(Edges::horizontal(), 10)
                .frame(std::nullopt, 30)
                .background(RoundedRectangle(10, RoundedCornerStyle::continuous).fill(ui::Color::white.opacity(0.09)));
        });
}

}  // namespace

std::string RemindersPage::when(Date due, bool hasTime, Date now) {
    auto zone = platform::TimeZone::current();
    // Noon of the civil day stands in for the moment, so the time of day drops out: something due
    // at 00:10 is tomorrow even when now is 23:50.
    auto day = [&](Date d) {
        auto c = zone.civil(d);
        return zone.date(c.year, c.month, c.day, 12, 0);
    };
    // Across a clock change, noon to noon can be 23 or 25 hours. 82,800 / 86,400 is about 0.96,
    // which rounds to 1 and still reads as tomorrow.
    double days = std::round((day(due) - day(now)) / 86'400);
    std::string text = days == 0    ? "Today"
                       : days == 1  ? "Tomorrow"
                       : days == -1 ? "Yesterday"
                                    : platform::dateText(due, zone, "dMMM");
    if (hasTime) text += ", " + platform::shortTimeText(due, zone);
    return text;
}

// The tick's action captures the model pointer and its own copy of the item rather than `this`,
// because it runs after this call has returned.
View RemindersPage::row(const RemindersList::Item& item, Date now) const {
    const bool ticked = list.ticked->contains(item.id);
    RemindersList* model = &list;
    Views parts{
        Button([model, item] { model->toggle(item); }, SystemImage(ticked ? "checkmark.circle.fill" : "circle")
                                                           .font(Font::system(17))
                                                           .foregroundStyle(ui::Color::from(item.colour))
                                                           .frame(24, 28)
                                                           .contentShape(Rectangle()))
            .buttonStyle(ButtonStyle::plain())
            .accessibilityLabel(ticked ? "Undo" : "Mark " + item.title + " as done"),
        Text(item.title).font(Font::system(13)).lineLimit(1).strikethrough(ticked).opacity(ticked ? 0.5 : 1),
        Spacer(8),
    };
    if (item.due)
        parts.push_back(Text(when(*item.due, item.hasTime, now))
                            .font(Font::system(11))
                            .lineLimit(1)
                            .fixedSize()
                            .foregroundStyle(item.isOverdue(now) ? ui::Color::red : ui::Color::white.opacity(0.5)));
    return HStack(VerticalAlignment::center, 9, parts);
}

View RemindersPage::body(Date now) const {
    RemindersList* model = &list;
    // The closure copies the page because it runs again after `body` has returned; the copy's
    // `list` still refers to the same model. `now` is fixed as well, so a redraw caused by the
    // model measures due dates against the time `body` was given.
    return Observing(list, [page = *this, now] { return page.content(now); }).onAppear([model] { model->refresh(); });
}

View RemindersPage::content(Date now) const {
    RemindersList* model = &list;
    View page = [&] {
        if (list.status.get() != Access::fullAccess) {
            // Only an undecided state offers "Allow"; other states short of full access offer the
            // settings, through the same model call.
            bool ask = list.status.get() == Access::notDetermined;
            return EmptyPage{"checklist", "Pelko can't see your reminders", "Allow it and what's due shows here.",
                             SmallButton{ask ? "Allow" : platformWords("Open System Settings"), std::nullopt, true, ui::Color::orange,
                                         [model] { model->requestAccessOrOpenSettings(); }}
                                 .body()}
                .body();
        }
        // The empty state is the default and gives way to rows when there are items; the entry
        // field shows in both cases.
        View items = EmptyPage{"checkmark.circle", "All done", "Nothing left to do."}.body();
        if (!list.items->empty()) {
            Views rows;
            for (const auto& item : list.items.get()) rows.push_back(row(item, now).id(item.id));
            items = ScrollView("reminders-list", Axis::vertical, VStack(HorizontalAlignment::center, 3, rows), false);
        }
        return VStack(HorizontalAlignment::center, 6, {items, NewReminderField(list, requestClose)});
    }();
    return page;
}

}  // namespace pelko
