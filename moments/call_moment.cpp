/*
 * Draws the panel shown during a call: who it is with, how long it has run, how much of its
 * calendar event is left, and what comes next. A one-second timeline rebuilds the call line alone.
 * The agenda is looked up once for each run of the body, and the row it gives stands outside that
 * timeline together with the follow-up field, so a tick leaves both as they are.
 */
#include "clock/clock_state.h"
#include "moments/moment_row.h"
#include "moments/moments_page.h"
#include "notch/activity_views.h"
#include "platform/locale_text.h"
#include "platform/time_zone.h"

namespace pelko {

using namespace ui;
using Item = CalendarReminders::AgendaItem;

// The number is shown without a sign and the word tells the side: 90 s before the end gives 90
// with "left" in orange, 30 s after it gives 30 with "over" in red. Exactly 300 s left is already
// orange, and exactly 0 is already "over".
CallMoment::Left CallMoment::left(Date end, Date at) {
    const double left = end - at;
    const ui::Color colour = left > 300 ? ui::Color::white : left > 0 ? ui::Color::orange : ui::Color::red;
    return {ClockState::format(std::abs(left)), left > 0 ? "left" : "over", colour};
}

std::optional<Item> CallMoment::next(const std::vector<Item>& agenda, const std::optional<Item>& own, Date now) {
    for (const auto& item : agenda) {
        if (item.isAllDay || item.start <= now || (own && item.id == own->id)) continue;
        // The limit is three hours and is strict. The first match in agenda order wins, so the
        // soonest event is found only when the agenda is sorted by start.
        if (item.start - now < 10'800) return item;
    }
    return std::nullopt;
}

View CallMoment::body(Date now) const {
    // The timeline runs its closure after this function has returned, so it holds a copy of the
    // call and not this view.
    const Moments::OnCall c = call;
    View line = TimelineView(TimelineSchedule::periodic(1, now), [c](Date at) {
        Views parts{
            AppIcon(c.bundleID).frame(40, 40),
            VStack(
                HorizontalAlignment::leading, 1,
                {Text(c.event ? c.event->title : "On a call").font(Font::system(14, FontWeight::semibold)).lineLimit(1),
                 Text(ClockState::format(at - c.since) + " so far")
                     .font(Font::system(12))
                     .monospacedDigit()
                     .foregroundStyle(ui::Color::white.opacity(0.55))})
                .accessibilityLabel((c.event ? c.event->title : "On a call") + ", " + ClockState::format(at - c.since) +
                                    " so far"),
            Spacer(4)};
        if (c.event) {
            auto l = CallMoment::left(c.event->end, at);
            parts.push_back(VStack(HorizontalAlignment::trailing, 0,
                                   {Text(l.value).font(Font::system(26, FontWeight::medium)).monospacedDigit(),
                                    Text(l.word).font(Font::system(11)).opacity(0.7)})
                                .foregroundStyle(l.colour)
                                .accessibilityLabel(l.value + " " + l.word));
        }
        return HStack(VerticalAlignment::center, 12, parts);
    });
    Views column{line};
    if (auto n = next(context->calendar.agenda(now), call.event, now))
        column.push_back(MomentRow{"calendar", ui::Color::from(n->color), n->title,
                                   "Next, at " + platform::shortTimeText(n->start, platform::TimeZone::current())}
                             .body());
    column.push_back(Spacer(0));
    column.push_back(FollowUpField{context, "Something to follow up later?"}.body());
    return VStack(HorizontalAlignment::center, 8, column);
}

}  // namespace pelko
