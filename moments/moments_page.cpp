/*
 * Picks what the notch page shows at a redraw. With no current moment it is a quiet page, which
 * asks for calendar access when that is lacking and otherwise names the next event that could
 * bring up a moment. With a current moment, the variant's type selects the card and the moment's
 * key becomes the view's identity.
 */
#include "moments/moments_page.h"

#include "addons/empty_page.h"
#include "addons/small_button.h"
#include "core/platform_words.h"
#include "platform/locale_text.h"
#include "platform/time_zone.h"

namespace pelko {

using namespace ui;

std::string MomentsPage::quietDetail(const std::vector<CalendarReminders::AgendaItem>& agenda, Date now) {
    for (const auto& item : agenda) {
        // Skips what has started, all-day items, and items with neither a join link nor an
        // address. The first one left wins, so the agenda's order decides what counts as next.
        if (item.start <= now || item.isAllDay || (!item.joinURL && item.address().empty())) continue;
        // An item that is not today's is worded as tomorrow's, whatever its date.
        return "Next up: " + item.title + ", " + (item.isToday(now) ? "" : "tomorrow ") + "at " +
               platform::shortTimeText(item.start, platform::TimeZone::current()) +
               ". This changes when it's time to get ready.";
    }
    return "This changes when a call or an outing is coming up, and at the end of the day.";
}

View MomentsPage::body(Date now) const {
    const auto& current = context->moments.current.get();
    if (!current) {
        CalendarReminders& calendar = context->calendar;
        // An undecided status gives a button that can ask; other states short of full access lead
        // to the system settings, as asking is over by then.
        if (calendar.status.get() != platform::CalendarAccess::fullAccess) {
            const bool ask = calendar.status.get() == platform::CalendarAccess::notDetermined;
            // The button's action keeps a pointer to the calendar model, which has to outlive the
            // view.
            CalendarReminders* c = &calendar;
            return EmptyPage{"sparkle.magnifyingglass", "Moments needs your calendar",
                             "That's how it knows when a call or an outing is coming up.",
                             SmallButton{ask ? "Allow" : platformWords("Open System Settings"), std::nullopt, true, ui::Color::blue,
                                         [c] { c->requestAccessOrOpenSettings(); }}
                                 .body(),
                             calendar.sourcesLine()}
                .body();
        }
        return EmptyPage{"checkmark.circle", "Nothing needs you right now", quietDetail(calendar.agenda(now), now)}
            .body();
    }
    using M = Moments::Moment;
    // The type is resolved at compile time for each alternative. The last else takes whatever the
    // tests above it leave, so a new alternative without its own branch would end up in the night
    // card.
    View card = std::visit(
        [&](const auto& m) -> View {
            using T = std::decay_t<decltype(m)>;
            if constexpr (std::is_same_v<T, M::Ready>)
                return ReadyMoment{context, m.event}.body(now);
            else if constexpr (std::is_same_v<T, M::OnCall>)
                return CallMoment{context, m.call}.body(now);
            else if constexpr (std::is_same_v<T, M::FollowUp>)
                return FollowUpMoment{context, m.title}.body();
            else if constexpr (std::is_same_v<T, M::Leave>)
                return LeaveMoment{context, m.event}.body(now);
            else if constexpr (std::is_same_v<T, M::Morning>)
                return MorningMoment{context}.body(now);
            else
                return NightMoment{context}.body(now);
        },
        current->value);
    // A new moment is a new card: the old one runs its leaving actions.
    return card.id(current->key());
}

}  // namespace pelko
