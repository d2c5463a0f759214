/*
 * Builds the panel that tells the user to set off for an event: a header with the time remaining,
 * the place with a directions button, and a line on rain or snow. Only the header sits in a
 * timeline, which recounts the remaining time every ten seconds. The weather line uses the
 * forecast already held when the body is built, and a refresh is requested once the panel appears.
 * Choosing the forecast hour and building the directions address are static functions that depend
 * on their arguments alone.
 */
#include "addons/add_on.h"
#include "addons/small_button.h"
#include "addons/weather.h"
#include "core/settings.h"
#include "moments/moment_row.h"
#include "moments/moments_page.h"
#include "moments/where_was_i.h"
#include "platform/locale_text.h"
#include "platform/time_zone.h"
#include "platform/url_text.h"
#include "platform/workspace.h"

namespace pelko {

using namespace ui;

namespace {

std::string oneLine(std::string text) {
    // Each line break becomes two characters, so the search resumes two places on, just past them.
    // "1 High Street\nLeeds" turns into "1 High Street, Leeds".
    for (size_t at = text.find('\n'); at != std::string::npos; at = text.find('\n', at + 2)) text.replace(at, 1, ", ");
    return text;
}

// Whether to take a coat: the forecast hour nearest the start, at the first place.
View weatherLine(const MomentsRef& c, const CalendarReminders::AgendaItem& event) {
    Weather& weather = c->weather;
    // The line is left out when the add-on is off or no place is set. The places are tested before
    // front() is called, which is undefined on an empty list.
    if (!c->settings.addOns->contains(AddOn::weather) || weather.places->empty()) return EmptyView();
    const auto& place = weather.places->front();
    auto forecast = weather.forecast(place);
    if (!forecast || forecast->hours.empty()) return EmptyView();
    std::vector<Date> dates;
    // The dates keep the order of the hours, so an index found among them also fits the forecast's
    // own list.
    for (const auto& h : forecast->hours) dates.push_back(h.date);
    // The result can be dereferenced without a test because an empty list of hours has returned
    // above.
    const Weather::Hour& hour = forecast->hours[*LeaveMoment::nearestHour(dates, event.start)];
    // Rain in either the chosen hour or the overall forecast is enough, so a dry hour on a wet day
    // still advises a coat.
    const bool wet = Weather::isWet(hour.symbol) || Weather::isWet(forecast->symbol);
    return MomentRow{hour.symbol, wet ? ui::Color::cyan : ui::Color::yellow,
                     wet ? "Take a coat: rain or snow about" : "It looks dry",
                     Weather::temperature(hour.celsius) + " in " + place.name + " around then"}
        .body();
}

}  // namespace

std::string LeaveMoment::directions(const std::string& address) {
    // The host of the maps service's web directions; the desktop's browser opens it.
    const std::string base = "https://maps.apple.com/?daddr";
    // Encoding keeps a space, "&" or "#" in the address from cutting the parameter short. With no
    // address the parameter is left without a value.
    return address.empty() ? base : base + "=" + platform::percentEncoded(address);
}

std::optional<size_t> LeaveMoment::nearestHour(const std::vector<Date>& hours, Date start) {
    if (hours.empty()) return std::nullopt;
    size_t best = 0;
    // The hours may come in any order. The comparison is strict, so the first of two equally near
    // hours wins: for a start at 10:30, hours of 10:00 and 11:00 in that order give 10:00.
    for (size_t i = 1; i < hours.size(); ++i)
        if (std::abs(hours[i] - start) < std::abs(hours[best] - start)) best = i;
    return best;
}

View LeaveMoment::body(Date now) const {
    const CalendarReminders::AgendaItem e = event;
    const ui::Color colour = ui::Color::from(e.color);
    View header = TimelineView(TimelineSchedule::periodic(10, now), [e, colour](Date at) {
        const std::string when = "At " + platform::shortTimeText(e.start, platform::TimeZone::current()) + ", in " +
                                 WhereWasI::duration(e.start - at);
        // The icon's tint is the event's own colour, and the spoken label joins title and time
        // into one phrase.
        return HStack(VerticalAlignment::center, 12,
                      {SystemImage("figure.walk")
                           .font(Font::system(20, FontWeight::semibold))
                           .foregroundStyle(colour)
                           .frame(44, 44)
                           .background(Circle().fill(colour.opacity(0.2))),
                       VStack(HorizontalAlignment::leading, 1,
                              {Text(e.title).font(Font::system(15, FontWeight::semibold)).lineLimit(1),
                               Text(when).font(Font::system(12)).foregroundStyle(ui::Color::white.opacity(0.6))})
                           .accessibilityLabel(e.title + ", " + when)});
    });
    auto c = context;
    // The button's closure takes this text by value, because it runs on a later click.
    const std::string address = e.address();
    View place = MomentRow{"mappin.and.ellipse", ui::Color::red, e.placeName(), oneLine(address),
                           SmallButton{"Directions", std::nullopt, true, ui::Color::blue,
                                       [c, address] {
                                           platform::Workspace::shared().openURL(LeaveMoment::directions(address));
                                           c->close();
                                       }}
                               .body()}
                     .body();
    Weather* weather = &context->weather;
    return VStack(HorizontalAlignment::leading, 8, {header, place, weatherLine(context, e), Spacer()})
        .onAppear([weather] { weather->refreshIfNeeded(); });
}

}  // namespace pelko
