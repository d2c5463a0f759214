/*
 * Turns the calendar's status and agenda into a view. Without full access, body returns a prompt
 * with one button; otherwise it puts the date column beside the agenda, which builds one row per
 * item and asks the two static rules where the header goes and how strong a Join button looks. One
 * now is handed down through all of it, so every part judges by the same instant. Nothing is kept
 * between drawings.
 */
#include "addons/calendar_page.h"

#include "addons/empty_page.h"
#include "addons/small_button.h"
#include "core/platform_words.h"
#include "platform/locale_text.h"
#include "platform/time_zone.h"
#include "platform/workspace.h"

namespace pelko {

using namespace ui;

namespace {

// Keeps its natural width, so the agenda gets the rest of the row. The unlimited height and the
// spacer hold the date at the top.
View DateColumn(Date now) {
    auto zone = platform::TimeZone::current();
    return VStack(HorizontalAlignment::leading, -2,
                  {Text(platform::dateText(now, zone, "EEEE"))
                       .uppercased()
                       .font(Font::system(11, FontWeight::semibold))
                       .foregroundStyle(ui::Color::red),
                   Text(platform::dateText(now, zone, "d")).font(Font::system(38, FontWeight::regular)), Spacer()})
        .fixedSize(true, false)
        .frame(FlexFrame{.maxHeight = infinity, .alignment = Alignment::topLeading});
}

View Row(const CalendarReminders::AgendaItem& item, Date now) {
    const ui::Color colour = ui::Color::from(item.color);
    Views parts{
        Capsule().fill(colour).frame(3, 26),
        VStack(HorizontalAlignment::leading, 1,
               {Text(item.title).font(Font::system(13, FontWeight::medium)).lineLimit(1),
                Text(item.timeText(now))
                    .font(Font::system(11))
                    .monospacedDigit()
                    .foregroundStyle(item.isNow(now) ? ui::Color::green : ui::Color::white.opacity(0.55))}),
        Spacer(6),
    };
    if (item.joinURL) {
        // The button's action may run long after this drawing, when the agenda that item refers to
        // is gone, so it captures its own copy of the link.
        std::string url = *item.joinURL;
        parts.push_back(SmallButton{
            "Join", std::nullopt, CalendarPage::joinIsProminent(item, now), ui::Color::green, [url] {
                platform::Workspace::shared().openURL(url);
            }}.body());
    }
    return HStack(VerticalAlignment::center, 10, parts)
        .padding(EdgeInsets{5, 8, 5, 8})
        .background(RoundedRectangle(9).fill(colour.opacity(0.18)));
}

View Agenda(const std::vector<CalendarReminders::AgendaItem>& agenda, Date now) {
    if (agenda.empty())
        return EmptyPage{"checkmark.circle", "Nothing left today or tomorrow",
                         platformWords("Add Google, iCloud or Exchange to your Mac and it shows here.")}
            .body();
    auto tomorrow = CalendarPage::firstOfTomorrow(agenda, now);
    Views entries;
    for (size_t i = 0; i < agenda.size(); ++i) {
        Views entry;
        // The optional is tested first because there may be no item of tomorrow. Its index can be
        // 0, when nothing is left today.
        if (tomorrow && *tomorrow == i)
            entry.push_back(Text("TOMORROW")
                                .font(Font::system(10, FontWeight::semibold))
                                .foregroundStyle(ui::Color::white.opacity(0.5))
                                .padding(Edges(Edge::top), 4));
        entry.push_back(Row(agenda[i], now));
        // The header shares the entry of the item below it, so the two stay together. The item's
        // id lets a row keep its identity when earlier events drop off the list.
        entries.push_back(VStack(HorizontalAlignment::leading, 5, entry).id(agenda[i].id));
    }
    return ScrollView(Axis::vertical, VStack(HorizontalAlignment::leading, 5, entries));
}

}  // namespace

std::optional<size_t> CalendarPage::firstOfTomorrow(const std::vector<CalendarReminders::AgendaItem>& agenda,
                                                    Date now) {
    // Stops at the first item that is not today's, so the agenda has to list today's items before
    // tomorrow's.
    for (size_t i = 0; i < agenda.size(); ++i)
        if (!agenda[i].isToday(now)) return i;
    return std::nullopt;
}

bool CalendarPage::joinIsProminent(const CalendarReminders::AgendaItem& item, Date now) {
    // An event under way gives a negative difference and passes; one exactly 900 s off does not.
    // All-day events are ruled out first, since a start at midnight would pass all day long.
    return !item.isAllDay && item.start - now < 900;
}

View CalendarPage::body(Date now) const {
    if (calendar.status.get() != platform::CalendarAccess::fullAccess) {
        // The action captures the model and not this page, which is a short-lived value. The
        // calendar must outlive the view.
        CalendarReminders* model = &calendar;
        // Only the button's words depend on this; both cases call the same method on the model.
        bool ask = calendar.status.get() == platform::CalendarAccess::notDetermined;
        return EmptyPage{"calendar.badge.exclamationmark", "Pelko can't see your calendar",
                         platformWords("Allow it in System Settings and today's events show here."),
                         SmallButton{ask ? "Allow" : platformWords("Open System Settings"), std::nullopt, true, ui::Color::orange,
                                     [model] { model->requestAccessOrOpenSettings(); }}
                             .body(),
                         calendar.sourcesLine()}
            .body();
    }
    return HStack(VerticalAlignment::top, 18, {DateColumn(now), Agenda(calendar.agenda(now), now)});
}

}  // namespace pelko
