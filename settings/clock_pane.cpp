/*
 * Builds the clock's settings form: the home time switch, the world cities with their search, and
 * the alarms. The view picks a clock object and hands it to the editor, which draws from the
 * clock's current values; the buttons and fields call back into the clock or the settings. The
 * clock's change signal is relayed through the search state, which redraws the form, and this
 * matters because handlers carry copies of the values they were drawn with. The clock and the
 * settings are held by reference or raw pointer, so they have to outlive the form.
 */
#include <algorithm>

#include "clock/city_catalogue.h"
#include "clock/clock_state.h"
#include "core/platform_words.h"
#include "platform/run_loop.h"
#include "platform/time_zone.h"
#include "platform/ui/controls.h"
#include "platform/ui/text_field.h"
#include "settings/settings_panes.h"

namespace pelko {

using namespace ui;
using platform::TimeZone;

// A disabled button is dimmed to 0.35 but keeps its 22 by 22 frame, so the rows stay aligned. The
// help text doubles as the accessibility label, since the symbol has no words.
View RowIconButton(const char* symbol, bool enabled, std::function<void()> action, const std::string& help,
                   bool destructive) {
    return Button(std::move(action), SystemImage(symbol)
                                         .font(Font::system(12, FontWeight::semibold))
                                         .foregroundStyle(destructive ? ui::Color::red : ui::Color::secondary)
                                         .frame(22, 22)
                                         .contentShape(Rectangle()))
        .buttonStyle(ButtonStyle::plain())
        .accessibilityLabel(help)  // next to the button, so the element has its action
        .disabled(!enabled)
        .opacity(enabled ? 1 : 0.35)
        .help(help);
}

namespace {

// Accessibility sees one element here, named by the title; the detail line isn't part of its
// label.
View twoLines(const std::string& title, const std::string& detail) {
    return VStack(2, HorizontalAlignment::leading,
                  {Text(title).font(Font::system(13)).foregroundStyle(ui::Color::primary).lineLimit(1),
                   Text(detail).font(Font::system(11)).foregroundStyle(ui::Color::secondary).lineLimit(1)})
        .accessibilityElementIgnoringChildren()
        .accessibilityLabel(title);
}

// The editor's own state: the city search; it also relays the clock's changes, so the
// editor redraws when an alarm or a city changes.
struct Search : ObservableObject {
    Published<std::string> text{this};
    // Kept as a member so that the relay lasts as long as the search state.
    Subscription clockChanges;
};

}  // namespace

// Takes the last part of a zone identifier and turns underscores into spaces, so America/New_York
// becomes New York. An identifier that yields no parts is used whole.
std::string ClockPane::cityName(const std::string& identifier) {
    auto parts = TimeZone::identifierParts(identifier);
    std::string name = parts.empty() ? identifier : parts.back();
    std::replace(name.begin(), name.end(), '_', ' ');
    return name;
}

// Each edit copies the alarm as drawn, changes one thing and saves the whole copy under the same
// id. The handlers run after this function has returned, so they capture copies of the alarm,
// never the reference passed in.
View ClockPane::alarmRow(ClockState& clock, const ClockState::Alarm& alarm) {
    ClockState* c = &clock;
    // A function rather than a value, so a save uses the time of the tap and not the time the row
    // was drawn.
    auto now = [] { return platform::RunLoop::main().now(); };
    auto save = [c, now](ClockState::Alarm changed) { c->updateAlarm(std::move(changed), now()); };
    Views days;
    for (int i = 0; i < 7; ++i) {
        // Bit i of repeatDays stands for entry i of dayLetters and dayNames. With repeatDays 5,
        // bits 0 and 2 are on; pressing the button at index 2 saves 5 ^ 4 = 1, and the one at
        // index 1 saves 5 ^ 2 = 7.
        const bool on = alarm.repeatDays & (1 << i);
        ClockState::Alarm flipped = alarm;
        flipped.repeatDays ^= 1 << i;
        days.push_back(Button([save, flipped] { save(flipped); },
                              Text(dayLetters[size_t(i)])
                                  .font(Font::system(11, FontWeight::semibold))
                                  .foregroundStyle(on ? ui::Color::white : ui::Color::secondary)
                                  .frame(22, 22)
                                  .background(Circle().fill(on ? ui::Color::blue : ui::Color::primary.opacity(0.08)))
                                  .contentShape(Circle()))
                           .buttonStyle(ButtonStyle::plain())
                           .accessibilityAddTraits({.isButton = true, .isSelected = on})
                           .accessibilityLabel(dayNames[size_t(i)]));
    }
    days.push_back(Text(alarm.repeatDays == 0 ? std::string("Rings once") : ClockState::repeatText(alarm.repeatDays))
                       .font(Font::system(11))
                       .foregroundStyle(ui::Color::secondary)
                       .padding(Edges(Edge::leading), 6));
    ClockState::Alarm current = alarm;
    View time = HourMinutePicker("Time", alarm.hour, alarm.minute, [save, current](int hour, int minute) {
        ClockState::Alarm changed = current;
        changed.hour = hour, changed.minute = minute;
        save(changed);
    });
    View label = TextField("Label", Binding<std::string>{[current] { return current.title.value_or(""); },
                                                         [save, current](const std::string& typed) {
                                                             ClockState::Alarm changed = current;
                                                             // Clearing the field stores an empty title rather
                                                             // than none; the field shows both the same way.
                                                             changed.title = typed;
                                                             save(changed);
                                                         }})
                     .accessibilityLabel("Label")
                     .padding(Edges::horizontal(), 6)
                     .frame(FlexFrame{.maxWidth = infinity})
                     .frame(std::nullopt, 22)
                     .background(RoundedRectangle(5).fill(ui::Color::white.opacity(0.08)));
    // Switching and deleting go by id, so they don't write back the other values this row was
    // drawn with.
    const int64_t id = alarm.id;
    View enabled = Switch(
                       alarm.enabled, [c, id, now](bool on) { c->setAlarm(id, on, now()); }, ControlSize::small)
                       .accessibilityValue(alarm.enabled ? "on" : "off")
                       .accessibilityAddTraits({.isToggle = true})
                       .accessibilityAction([c, id, on = alarm.enabled, now] { c->setAlarm(id, !on, now()); })
                       .accessibilityLabel("On");
    return VStack(8, HorizontalAlignment::leading,
                  {HStack(10, VerticalAlignment::center,
                          {time, label, enabled,
                           RowIconButton(
                               "trash", true, [c, id] { c->deleteAlarm(id); }, "Delete alarm", true)}),
                   HStack(4, VerticalAlignment::center, std::move(days))})
        .padding(Edges::vertical(), 2)
        .id("alarm-" + std::to_string(alarm.id));
}

View ClockPane::editor(ClockState& clock, Settings& settings) {
    return Stateful<Search>(
        "clock-pane-search",
        [&clock] {
            auto search = std::make_shared<Search>();
            // The callback takes a raw pointer because the search owns the subscription; a shared
            // one would have the search keep itself alive.
            search->clockChanges = clock.objectWillChange.subscribe([s = search.get()] { s->objectWillChange.send(); });
            return search;
        },
        [&clock, &settings](const std::shared_ptr<Search>& search) {
            ClockState* c = &clock;
            // Read once per redraw, so the times and offsets in the form belong to the same
            // moment.
            const Date now = platform::RunLoop::main().now();
            const TimeZone here = TimeZone::current();

            Views first{
                Toggle("Home time when you travel",
                       "Somewhere with a different time, the world clock shows the time at home first. Home is " +
                           cityName(clock.homeZone().identifier()) + ".",
                       Binding<bool>::to(settings.travelHome))};
            // Offered only while clock.home holds a value. The zone is captured as drawn, so the
            // press sets the same place the button names.
            if (clock.home.get())
                first.push_back(
                    BorderedButton("Make " + cityName(here.identifier()) + " Home", [c, here] { c->makeHere(here); }));

            Views cities;
            const auto& list = clock.worldCities.get();
            for (const auto& city : list) {
                // Copied for the handlers, which run later, when the list may have changed.
                const std::string id = city.id;
                // The first row can't move up and the last can't move down; a lone city is both,
                // so both of its arrows are disabled.
                cities.push_back(
                    HStack(
                        8, VerticalAlignment::center,
                        {twoLines(city.name, ClockState::offsetText(city.timeZone, here, now)), Spacer(),
                         HStack(
                             2,
                             {RowIconButton(
                                  "chevron.up", list.front().id != id, [c, id] { c->moveCity(id, -1); }, "Move up"),
                              RowIconButton(
                                  "chevron.down", list.back().id != id, [c, id] { c->moveCity(id, 1); }, "Move down"),
                              RowIconButton(
                                  "minus.circle", true, [c, id] { c->removeCity(id); }, "Remove " + city.name, true)})})
                        .id(id));
            }
            Search* s = search.get();
            cities.push_back(TextField("Search for a city", Binding<std::string>::to(search->text))
                                 .accessibilityLabel("Add a city")
                                 .padding(Edges::horizontal(), 6)
                                 .frame(std::nullopt, 22)
                                 .background(RoundedRectangle(5).fill(ui::Color::white.opacity(0.08))));
            for (const auto& entry : CityCatalogue::search(search->text.get(), 6)) {
                // Matched by id, not by name, so a result already in the list shows a disabled
                // button in place of Add.
                const bool added =
                    std::any_of(list.begin(), list.end(), [&](const auto& w) { return w.id == entry.id(); });
                View button = added ? BorderedButton("Added", [] {}).disabled(true).opacity(0.5)
                                    : BorderedButton("Add", [c, s, entry] {
                                          c->addCity(entry.name, entry.timeZone);
                                          // Emptying the search text after adding also clears the
                                          // field, which is bound to it.
                                          s->text = std::string();
                                      });
                cities.push_back(
                    HStack(8, VerticalAlignment::center,
                           {twoLines(entry.name, entry.region + " \u00b7 " + ClockState::timeText(entry.timeZone, now)),
                            Spacer(), button}));
            }

            Views alarms;
            for (const auto& alarm : clock.alarms.get()) alarms.push_back(alarmRow(clock, alarm));
            alarms.push_back(BorderedButton("Add Alarm", [c] {
                const Date at = platform::RunLoop::main().now();
                // Takes the hour an hour from now, so a new alarm lies ahead: at 14:20 it is set
                // for 15:00, and at 23:40 the hour is 0. Time and zone are read on the press, not
                // when the form is drawn.
                const int hour = TimeZone::current().civil(at + 3600).hour;
                c->addAlarm(hour, 0, std::nullopt, 0, at);
            }));
            return Form("clock-pane",
                        {FormSection{std::nullopt, std::move(first), std::nullopt},
                         FormSection{"World Clock", std::move(cities), "The first four cities show in the notch."},
                         FormSection{"Alarms", std::move(alarms),
                                     platformWords("Timers and alarms ring while your Mac is awake and Pelko is "
                                                   "running. They can't wake a sleeping Mac.")}});
        });
}

// Prefers the running clock and falls back to the preview one. With neither there is nothing to
// edit, and a plain message fills the pane.
View ClockPane::view(Settings& settings) {
    ClockState* clock = ClockState::live();
    if (!clock) clock = ClockState::preview.get();
    if (!clock)
        return Text("The clock isn't running.")
            .foregroundStyle(ui::Color::secondary)
            .accessibilityLabel("The clock isn't running.")
            .frame(FlexFrame{.maxWidth = infinity, .maxHeight = infinity});
    return editor(*clock, settings);
}

}  // namespace pelko
