/*
 * Builds the evening card: the first event of the coming day with the next alarm, a timer for
 * stopping the music, and buttons that ease the screen or lead to the breathing page. The music
 * row depends on musicStops: unset, it offers three delays; set, it shows the time and a Cancel
 * button. Those buttons only write that value. The row for the eyes is observed separately, so
 * changes in the warm screen redraw it alone.
 */
#include "addons/add_on.h"
#include "addons/small_button.h"
#include "clock/clock_state.h"
#include "core/settings.h"
#include "moments/moment_row.h"
#include "moments/moments_page.h"
#include "monitors/brightness_monitor.h"
#include "monitors/warm_screen.h"
#include "platform/locale_text.h"
#include "platform/time_zone.h"

namespace pelko {

using namespace ui;
using Item = CalendarReminders::AgendaItem;

namespace {

View button(std::string title, std::function<void()> action) {
    return SmallButton{std::move(title), std::nullopt, false, ui::Color::orange, std::move(action)}.body();
}

std::string timeText(Date date) {
    return platform::shortTimeText(date, platform::TimeZone::current());
}

}  // namespace

// Looks for the first timed event from the next 4:00 up to 20 hours later (72,000 s), end
// excluded. At 23:00 on Monday that is Tuesday 4:00 to midnight, and at 1:00 on Tuesday it is the
// same span, so late hours still belong to the evening before. The event is returned by value and
// does not depend on the agenda passed in.
std::optional<Item> NightMoment::first(const std::vector<Item>& agenda, Date now) {
    const Date four = platform::calendar::nextTime(now, 4, 0, platform::TimeZone::current());
    // Without a four o'clock ahead there is no span to search.
    if (four <= now) return std::nullopt;
    for (const auto& e : agenda)
        if (!e.isAllDay && e.start >= four && e.start < four + 72'000) return e;
    return std::nullopt;
}

View NightMoment::body(Date now) const {
    auto c = context;
    View header =
        HStack(VerticalAlignment::center, 8,
               {SystemImage("moon.stars.fill").font(Font::system(15)).foregroundStyle(ui::Color::indigo),
                Text("Winding down").font(Font::system(15, FontWeight::semibold)).accessibilityLabel("Winding down"),
                Spacer(), button("Done", [c] {
                    c->moments.finish();
                    c->close();
                })});

    const auto alarm = context->clock.nextAlarm();
    const std::string alarmText = alarm ? "Alarm at " + timeText(alarm->next) : "No alarm set";
    const auto firstThing = first(context->calendar.agenda(now), now);
    ClockState* clock = &context->clock;
    View tomorrow = MomentRow{
        "sunrise.fill", ui::Color::orange,
        firstThing ? "First thing: " + firstThing->title : "Nothing in the calendar tomorrow",
        firstThing ? timeText(firstThing->start) + " \u00b7 " + alarmText : alarmText, button("Alarm", [c, clock] {
            // The tab is chosen before the page is opened, so that the clock comes up on its
            // alarms.
            clock->tab = ClockState::Tab::alarm;
            c->goTo(NotchPage::clock);
        })}.body();

    Moments* moments = &context->moments;
    View music = EmptyView();
    if (auto stops = context->moments.musicStops.get()) {
        music = MomentRow{
            "music.note", ui::Color::pink, "Music stops at " + timeText(*stops), "", button("Cancel", [moments] {
                moments->musicStops = std::nullopt;
            })}.body();
    } else {
        Views choices;
        for (int minutes : {15, 30, 60})
            choices.push_back(button(minutes == 60 ? "1 hr" : std::to_string(minutes) + " min", [moments, minutes] {
                // The time is read at the tap, not taken from the card's now, so the delay is
                // right however long the card has been up. Dates count in seconds: 30 minutes add
                // 1800.
                moments->musicStops = platform::RunLoop::main().now() + minutes * 60.0;
            }));
        music = MomentRow{"music.note", ui::Color::pink, "Stop the music in", "", HStack(4, choices)}.body();
    }

    // The warm screen's glide is followed here alone.
    View eyesRow = Observing(c->warm, [c] {
        Views eyes;
        BrightnessMonitor* brightness = &c->brightness;
        // Dimming never brightens: a level of 0.8 drops to 0.25, while 0.1 stays as it is.
        if (brightness->isAvailable())
            eyes.push_back(
                button("Dim Screen", [brightness] { brightness->set(std::min(brightness->level.get(), 0.25f)); }));
        WarmScreen* warm = &c->warm;
        // A glide value up to 0.004 counts as not warm. Warm Up and Breathe exclude each other,
        // and Breathe also needs an availability callback that is set and says yes.
        if (c->settings.addOns->contains(AddOn::warm) && warm->showing.get() <= 0.004)
            eyes.push_back(button("Warm Up", [warm] { warm->set(WarmScreen::Choice::warm); }));
        else if (c->isAvailable && c->isAvailable(NotchPage::breathe))
            eyes.push_back(button("Breathe", [c] { c->goTo(NotchPage::breathe); }));
        return MomentRow{"sun.min.fill", ui::Color::yellow, "Go easy on your eyes", "",
                         eyes.empty() ? EmptyView() : HStack(VerticalAlignment::center, 4, eyes)}
            .body();
    });

    return VStack(HorizontalAlignment::leading, 7, {header, tomorrow, music, eyesRow, Spacer()});
}

}  // namespace pelko
