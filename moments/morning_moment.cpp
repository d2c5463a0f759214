/*
 * Builds the morning card: a header with the date and a Done button, then rows for the weather,
 * the calendar, and birthdays or due reminders. The body reads the agenda once, has it sorted into
 * a Day, and passes that Day and the same moment to the rows, so that they agree on what today is.
 * A row with nothing to tell gives an empty view. When the card appears, it asks the weather to
 * refresh if needed and the reminders to refresh.
 */
#include "addons/add_on.h"
#include "addons/small_button.h"
#include "addons/weather.h"
#include "core/settings.h"
#include "moments/moment_row.h"
#include "moments/moments_page.h"
#include "more_addons/reminders_list.h"
#include "platform/locale_text.h"
#include "platform/time_zone.h"

namespace pelko {

using namespace ui;
using Item = CalendarReminders::AgendaItem;

namespace {

View more(const MomentsRef& c, const char* title, NotchPage page) {
    auto ctx = c;
    return SmallButton{title, std::nullopt, false, ui::Color::orange, [ctx, page] { ctx->goTo(page); }}.body();
}

View weatherRow(const MomentsRef& c) {
    Weather& weather = c->weather;
    // The row needs both the add-on and at least one place; the front() below relies on this
    // check.
    if (!c->settings.addOns->contains(AddOn::weather) || weather.places->empty()) return EmptyView();
    const auto& place = weather.places->front();
    auto forecast = weather.forecast(place);
    if (!forecast) return EmptyView();
    std::string detail = place.name + " \u00b7 high " + Weather::temperature(forecast->high) + ", low " +
                         Weather::temperature(forecast->low);
    // The rain part is added only when a rain time is known, and it is written in the current time
    // zone.
    if (auto rain = weather.rain())
        detail += " \u00b7 rain around " + platform::shortTimeText(rain->date, platform::TimeZone::current());
    return MomentRow{forecast->symbol, ui::Color::yellow,
                     forecast->summary + ", " + Weather::temperature(forecast->celsius), detail,
                     more(c, "More", NotchPage::weather)}
        .body();
}

// Shows the running or coming timed event, else a clear-day line, else nothing.
View calendarRow(const MomentsRef& c, const MorningMoment::Day& day, Date now) {
    std::vector<const Item*> ahead;
    // An event that ends exactly now is over, while one still running stays in. Nothing is sorted
    // here, so the front one is the earliest only if the agenda comes in order of start.
    for (const auto& e : day.timed)
        if (e.end > now) ahead.push_back(&e);
    if (!ahead.empty()) {
        const Item& first = *ahead.front();
        std::string detail = first.timeText(now);
        // With three events left, the first fills the title and the detail ends in "then 2 more
        // today".
        if (ahead.size() >= 2) detail += " \u00b7 then " + std::to_string(ahead.size() - 1) + " more today";
        return MomentRow{"calendar", ui::Color::from(first.color),
                         std::string(first.start > now ? "First up" : "Now") + ": " + first.title, detail,
                         more(c, "Day", NotchPage::calendar)}
            .body();
    }
    // Without full access, or while a read is under way, an empty list proves nothing, so no clear
    // day is claimed.
    if (c->calendar.status.get() == platform::CalendarAccess::fullAccess && !c->calendar.isReading())
        return MomentRow{"calendar", ui::Color::green, "Nothing in your calendar today", "A clear day"}.body();
    return EmptyView();
}

// Birthdays take the row before reminders, which are looked at only on a day without any.
View birthdaysOrReminders(const MomentsRef& c, const MorningMoment::Day& day, Date now) {
    if (!day.birthdays.empty()) {
        // The list is not empty here, so the subtraction cannot wrap. Three birthdays give "and 2
        // more birthdays", two give "and 1 more birthday".
        const size_t others = day.birthdays.size() - 1;
        return MomentRow{
            "gift.fill", ui::Color::pink, day.birthdays.front().title,
            others == 0 ? "Today" : "and " + std::to_string(others) + " more birthday" + (others >= 2 ? "s" : "")}
            .body();
    }
    if (!c->settings.addOns->contains(AddOn::reminders)) return EmptyView();
    const auto zone = platform::TimeZone::current();
    std::vector<const RemindersList::Item*> due;
    // The due date is tested first because it is dereferenced after; reminders without one are
    // left out.
    for (const auto& r : c->reminders.items.get())
        if (r.due && (r.isOverdue(now) || platform::calendar::sameDay(*r.due, now, zone))) due.push_back(&r);
    if (due.empty()) return EmptyView();
    std::string title, detail;
    if (due.size() == 1) {
        title = due.front()->title;
        detail = due.front()->isOverdue(now) ? "Overdue" : "Due today";
    } else {
        title = std::to_string(due.size()) + " reminders due today";
        // At least two are due in this branch, so both indexes exist. With five due, the title
        // counts 5 and the detail names the first two.
        detail = due[0]->title + ", " + due[1]->title;
    }
    return MomentRow{"checklist", ui::Color::orange, title, detail, more(c, "See", NotchPage::reminders)}.body();
}

}  // namespace

MorningMoment::Day MorningMoment::today(const std::vector<Item>& agenda, Date now) {
    const auto zone = platform::TimeZone::current();
    Day day;
    // An all-day event that began on an earlier day counts too, so the agenda must no longer list
    // those that have ended.
    for (const auto& e : agenda)
        if (platform::calendar::sameDay(e.start, now, zone) || (e.isAllDay && e.start <= now)) day.events.push_back(e);
    for (const auto& e : day.events) {
        // The two tests are independent: an all-day birthday lands only among the birthdays, one
        // with a time in both lists.
        if (!e.isAllDay) day.timed.push_back(e);
        if (e.isBirthday) day.birthdays.push_back(e);
    }
    return day;
}

View MorningMoment::body(Date now) const {
    auto c = context;
    const Day day = today(context->calendar.agenda(now), now);
    const std::string date = platform::dateText(now, platform::TimeZone::current(), "EEEEdMMMM");
    View header =
        HStack(VerticalAlignment::center, 8,
               {SystemImage("sun.horizon.fill")
                    .font(Font::system(15))
                    .symbolRenderingMode(SymbolRenderingMode::palette)
                    .foregroundStyle(ui::Color::yellow, ui::Color::orange),
                Text("Good morning").font(Font::system(15, FontWeight::semibold)).accessibilityLabel("Good morning"),
                Text(date).font(Font::system(12)).foregroundStyle(ui::Color::white.opacity(0.5)).lineLimit(1), Spacer(),
                SmallButton{"Done", std::nullopt, false, ui::Color::orange,
                            [c] {
                                c->moments.finish();
                                c->close();
                            }}
                    .body()});
    // The appear handler keeps plain pointers, so both models must outlive the view.
    Weather* weather = &context->weather;
    RemindersList* reminders = &context->reminders;
    return VStack(
               HorizontalAlignment::leading, 7,
               {header, weatherRow(context), calendarRow(context, day, now),
                Observing(context->reminders, [c, day, now] { return birthdaysOrReminders(c, day, now); }), Spacer()})
        .onAppear([weather, reminders] {
            weather->refreshIfNeeded();
            reminders->refresh();
        });
}

}  // namespace pelko
