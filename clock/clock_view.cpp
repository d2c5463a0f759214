/*
 * Builds the clock page as view trees from the clock's state: the switcher writes the chosen tab,
 * and ClockView draws the one pane that belongs to it. State is read while a pane is built, and
 * button closures keep a pointer to the clock and call its operations, so the clock and the tape
 * model must outlive the views. What changes with time alone sits in timeline closures and redraws
 * without a new build. Whatever such a closure captured by value stays as it was when the pane was
 * built.
 */
#include "clock/clock_view.h"

#include "clock/time_tape.h"
#include "notch/glass.h"
#include "notch/now_playing_views.h"
#include "platform/locale_text.h"
#include "settings/settings_window.h"

namespace pelko {

using namespace ui;

namespace {

// Palette rendering takes a colour for each layer of a symbol. Passing the same one twice gives a
// symbol of two layers a single tint.
View paletteSymbol(const std::string& name, ui::Color color) {
    return SystemImage(name).symbolRenderingMode(SymbolRenderingMode::palette).foregroundStyle(color, color);
}

// Draws one tab of the switcher. The white or clear capsule is there in both states, so a change
// of tab is a change of paint that can fade, not a capsule that comes and goes.
View segment(ClockState& clock, const char* title, ClockState::Tab tab) {
    const bool selected = clock.tab.get() == tab;
    View label = Text(title)
                     .font(Font::system(12, FontWeight::semibold))
                     .foregroundStyle(selected ? ui::Color::black : ui::Color::white.opacity(0.7))
                     .frame(FlexFrame{.maxWidth = infinity})
                     .frame(std::nullopt, 24)
                     .background(Capsule().fill(selected ? ui::Color::white : ui::Color::clear))
                     .contentShape(Capsule());
    // The press comes after this function has returned, so the closure takes a pointer to the
    // clock and a copy of the tab, and nothing that lives on this stack frame.
    ClockState* c = &clock;
    // The assignment must happen inside withAnimation for the fills to fade over 0.2 seconds.
    // Pressing the selected tab assigns the same value again.
    return Button([c, tab] { withAnimation(Animation::easeInOut(0.2), [&] { c->tab = tab; }); }, label)
        .buttonStyle(ButtonStyle::plain())
        .accessibilityAddTraits({.isButton = true, .isSelected = selected})
        .accessibilityLabel(title);
}

}  // namespace

View ClockView(ClockState& clock, TapeModel& tape, Date at) {
    using Tab = ClockState::Tab;
    // The tab is read once, so one build draws one pane.
    Tab tab = clock.tab.get();
    View switcher = HStack(2, {segment(clock, "World", Tab::world), segment(clock, "Timer", Tab::timer),
                               segment(clock, "Alarm", Tab::alarm), segment(clock, "Stopwatch", Tab::stopwatch)})
                        .padding(2)
                        .background(Capsule().fill(ui::Color::white.opacity(0.1)));
    View pane;
    switch (tab) {
        // At most four city columns here and three alarm rows below. Both panes offer the clock
        // settings for whatever does not fit.
        case Tab::world: pane = WorldPane(clock, 4); break;
        case Tab::timer: pane = TimerPane(clock, tape, at); break;
        case Tab::alarm: pane = AlarmPane(clock, 3, at); break;
        case Tab::stopwatch: pane = StopwatchPane(clock, at); break;
    }
    // The pane takes all the room that is left, whatever its content, so the switcher keeps its
    // place when the tab changes.
    return VStack(10, {switcher, pane.frame(FlexFrame{.maxWidth = infinity, .maxHeight = infinity})});
}

// A circle of 58 points with a ring drawn 3 points inside its edge. The content shape is the
// circle too, so the corners of the square frame do not take presses.
View RoundButton(const std::string& title, ui::Color tint, std::function<void()> action) {
    View label = Text(title)
                     .font(Font::system(12, FontWeight::semibold))
                     .foregroundStyle(tint)
                     .frame(58, 58)
                     .background(Circle().fill(tint.opacity(0.2)))
                     .overlay(Circle().stroke(tint.opacity(0.25), 1).padding(3))
                     .contentShape(Circle());
    return Button(std::move(action), label).buttonStyle(PressStyle()).accessibilityLabel(title);
}

// The prominent form is black on orange and the other white on a faint white glass. The
// accessibility label is the title alone, so the symbol adds nothing to what is read out.
View PillButton(const std::string& title, std::optional<std::string> symbol, bool prominent, std::function<void()> action) {
    Views items;
    if (symbol) items.push_back(SystemImage(*symbol));
    items.push_back(Text(title));
    View label = HStack(5, std::move(items))
        .font(Font::system(12, FontWeight::semibold))
        .foregroundStyle(prominent ? ui::Color::black : ui::Color::white)
        .padding(Edges::horizontal(), 12)
        .frame(std::nullopt, 26)
        .modifier(glassBackground(Capsule(), prominent ? ui::Color::orange : ui::Color::white.opacity(0.14),
                                  prominent ? std::optional<ui::Color>(ui::Color::orange) : std::nullopt, true))
                     .contentShape(Capsule());
    return Button(std::move(action), label).buttonStyle(ButtonStyle::plain()).accessibilityLabel(title);
}

void openClockSettings() {
    SettingsWindow::shared().show(SettingsWindow::Place::of(SettingsWindow::Place::Kind::clock));
}

View WorldPane(const ClockState& clock, int limit) {
    // The message needs both an empty list and no home zone: a home zone alone goes on to
    // travelCities, which takes it along with the list.
    if (clock.worldCities->empty() && !clock.home->has_value())
        return VStack(8, {Text("No cities yet").font(Font::system(14, FontWeight::semibold)), PillButton("Add Cities", "plus", false, openClockSettings)});
    auto here = platform::TimeZone::current();
    auto rows = ClockState::travelCities(clock.home.get(), here, clock.worldCities.get());
    // The limit is raised to zero before the cast, since a negative int would become a huge
    // size_t. Five rows with a limit of 4 give 4 shown and 1 hidden, and a limit of -1 shows none.
    size_t shown = std::min(rows.size(), size_t(std::max(limit, 0)));
    size_t hidden = rows.size() - shown;
    rows.erase(rows.begin() + long(shown), rows.end());
    // The times, symbols and subtitles roll over on the minute.
    View columns = TimelineView(TimelineSchedule::periodic(60, 0.0), [rows, here](Date now) {
        // The rows have already been cut to the limit, so the smaller type depends on the columns
        // drawn and not on the number of cities.
        double timeSize = rows.size() >= 4 ? 21 : 26;
        Views out;
        for (size_t i = 0; i < rows.size(); ++i) {
            const auto& row = rows[i];
            // Day or night is judged in the city's own zone at the tick's time, so two columns can
            // show different symbols at the same moment.
            bool day = ClockState::isDaytime(row.timeZone, now);
            View header = HStack(4, {paletteSymbol(day ? "sun.max.fill" : "moon.fill", day ? ui::Color::yellow : ui::Color::indigo)
                                         .font(Font::system(9)),
                                     Text(row.name).font(Font::system(12, FontWeight::semibold)).lineLimit(1)});
            View time = Text(ClockState::timeText(row.timeZone, now))
                            .font(Font::system(timeSize, FontWeight::light).monospacedDigit())
                            .lineLimit(1)
                            .minimumScaleFactor(0.7);
            View subtitle = Text(ClockState::travelLine(row, now, here))
                                .font(Font::system(10))
                                .foregroundStyle(ui::Color::white.opacity(0.5))
                                .lineLimit(1)
                                .minimumScaleFactor(0.8);
            // The row's own id names the column, so it keeps its identity when a city before it is
            // added or removed. Equal maximum widths share the line out evenly.
            out.push_back(VStack(3, {header, time, subtitle}).frame(FlexFrame{.maxWidth = infinity}).id(row.id));
            // Dividers stand between columns and not after the last: four columns get three.
            if (i + 1 < rows.size())
                out.push_back(Rectangle().fill(ui::Color::white.opacity(0.12)).frame(1, 50).padding(Edge::top, 4));
        }
        return HStack(VerticalAlignment::top, 0, std::move(out));
    });
    // With five cities and a limit of 4 this reads "1 more · Edit Cities". The same text serves as
    // the accessibility label.
    std::string more = hidden == 0 ? "Edit Cities" : std::to_string(hidden) + " more \u00b7 Edit Cities";
    View settings = Button(openClockSettings,
                           HStack(4, {Text(more).font(Font::system(10, FontWeight::medium)).foregroundStyle(ui::Color::white.opacity(0.45))})
                               .contentShape(Rectangle()))
                        .buttonStyle(ButtonStyle::plain())
                        .accessibilityLabel(more);
    return VStack(8, {columns, settings});
}

// Lists the first alarms in the clock's own order, with a switch for each, beside the next ring
// and a button to the settings.
View AlarmPane(ClockState& clock, int limit, Date at) {
    const auto& alarms = clock.alarms.get();
    if (alarms.empty())
        return VStack(8, {Text("No alarms").font(Font::system(14, FontWeight::semibold)), PillButton("Add Alarm", "plus", false, openClockSettings)});
    ClockState* c = &clock;
    Views rows;
    for (size_t i = 0; i < alarms.size() && i < size_t(std::max(limit, 0)); ++i) {
        const auto& alarm = alarms[i];
        // The alignment places the knob: 18 points wide in a track of 30, it lies 12 points
        // further right when the alarm is on.
        View track = ZStack(alarm.enabled ? Alignment::trailing : Alignment::leading,
                            {Capsule().fill(alarm.enabled ? ui::Color::orange : ui::Color::white.opacity(0.18)),
                             Circle().fill(ui::Color::white).padding(2).frame(18, 18)})
                         .frame(30, 18)
                         .contentShape(Capsule());
        // The closure holds the alarm's id, not the reference into the list, which may have
        // changed by the time of the press. It also holds the state to set, so a second press
        // before the next build asks for the same state and does not flip it back.
        View toggle = Button([c, id = alarm.id, on = !alarm.enabled] { c->setAlarm(id, on, c->now()); }, track)
                          .buttonStyle(ButtonStyle::plain())
                          .accessibilityLabel(alarm.enabled ? "Turn off alarm" : "Turn on alarm");
        std::string detail = ClockState::repeatText(alarm.repeatDays);
        if (alarm.title) detail = *alarm.title + " \u00b7 " + detail;
        rows.push_back(HStack(10, {toggle,
                                   Text(alarm.timeText()).font(Font::system(20, FontWeight::light).monospacedDigit()),
                                   Text(detail).font(Font::system(11)).foregroundStyle(ui::Color::white.opacity(0.55)).lineLimit(1)})
                           .opacity(alarm.enabled ? 1 : 0.5)
                           .id(std::to_string(alarm.id)));
    }
    Views side;
    // The phrase is measured from the time of the build and is not in a timeline. The line is left
    // out when no alarm is due.
    if (auto next = clock.nextAlarm())
        side.push_back(Text("Rings " + platform::relativeDateText(next->next, at))
                           .font(Font::system(11))
                           .foregroundStyle(ui::Color::white.opacity(0.55)));
    // Four alarms with a limit of 3 read "All Alarms", while three or fewer read "Add or Edit".
    side.push_back(PillButton(size_t(std::max(limit, 0)) < alarms.size() ? "All Alarms" : "Add or Edit", std::nullopt, false,
                              openClockSettings));
    return HStack(16, {VStack(HorizontalAlignment::leading, 5, std::move(rows)), Spacer(),
                       VStack(HorizontalAlignment::trailing, 8, std::move(side))});
}

// Shows the tape while no timer is active, and otherwise the countdown with its buttons. A paused
// timer counts as active.
View TimerPane(ClockState& clock, TapeModel& tape, Date at) {
    ClockState* c = &clock;
    if (!clock.timerActive()) {
        // The binding reads and writes the clock's chosen minutes directly, so the tape and the
        // start button work on the same value.
        MinutesBinding chosen{[c] { return c->chosenMinutes.get(); }, [c](int m) { c->chosenMinutes = m; }};
        // The minutes are read again at the press, so the timer gets the length of that moment and
        // not of the build. 12 minutes become 720 seconds.
        return TapeSetter(tape, chosen, ui::Color::orange, "Start",
                          [c] { c->startTimer(c->chosenMinutes.get() * 60.0, c->now()); });
    }
    bool running = clock.timerRunning();
    // Reading through the timer relies on the early return above for the inactive case.
    const auto& timer = *clock.timer.get();
    std::string status = "Paused";
    // A running timer without an end time gets an empty line, not "Paused".
    if (running) status = timer.end ? "Ends at " + platform::shortTimeText(*timer.end, platform::TimeZone::current()) : "";
    // Four ticks a second show a new whole second at most a quarter of a second late. The
    // remaining time is read at each tick, but the dimming follows the state at the build.
    View countdown = TimelineView(TimelineSchedule::periodic(0.25, at), [c, running](Date now) {
        return Text(ClockState::format(c->timerRemaining(now)))
            .font(Font::system(44, FontWeight::light).monospacedDigit())
            .foregroundStyle(ui::Color::orange)
            .opacity(running ? 1 : 0.6);
    });
    View line = Text(status).font(Font::system(11)).foregroundStyle(ui::Color::white.opacity(0.5));
    View buttons = HStack(8, {PillButton("Cancel", std::nullopt, false, [c] { c->cancelTimer(); }),
                              PillButton(running ? "Pause" : "Resume", std::nullopt, true, [c, running] {
                                  // Decided by the state the label was built from, so the button
                                  // does what it says.
                                  if (running) c->pauseTimer(c->now());
                                  else c->resumeTimer(c->now());
                              })});
    return HStack(18, {VStack(HorizontalAlignment::leading, 2, {countdown, line}), Spacer(), buttons});
}

View StopwatchPane(ClockState& clock, Date at) {
    using State = ClockState::Stopwatch::State;
    const auto& watch = clock.stopwatch.get();
    bool running = watch.state == State::running;
    ClockState* c = &clock;
    Views times{TimelineView(TimelineSchedule::periodic(0.05, at), [c](Date now) {
        return Text(ClockState::format(c->stopwatchElapsed(now), true)).font(Font::system(40, FontWeight::light).monospacedDigit());
    })};
    // Index 0 carries the highest number: with three laps the rows read "Lap 3" and "Lap 2", and
    // the first lap is not drawn.
    for (size_t i = 0; i < watch.laps.size() && i < 2; ++i) {
        std::string text = "Lap " + std::to_string(watch.laps.size() - i) + "   " + ClockState::format(watch.laps[i], true);
        times.push_back(Text(text).font(Font::system(11).monospacedDigit()).foregroundStyle(ui::Color::white.opacity(0.55)).id(std::to_string(i)));
    }
    // One operation serves both labels, and the clock decides by its state whether to lap or
    // reset. A stopped watch offers "Reset", and in the reset state the button is dimmed and takes
    // no press.
    View left = RoundButton(running ? "Lap" : "Reset", ui::Color::white, [c] { c->lapOrReset(c->now()); })
                    .disabled(watch.state == State::reset)
                    .opacity(watch.state == State::reset ? 0.35 : 1);
    View right = RoundButton(running ? "Stop" : "Start", running ? ui::Color::red : ui::Color::green,
                             [c] { c->startOrStopStopwatch(c->now()); });
    return HStack(0, {left, Spacer(), VStack(4, std::move(times)), Spacer(), right});
}

// Knows nothing of the clock: the length comes through the binding and the start through the
// closure.
View TapeSetter(TapeModel& tape, const MinutesBinding& minutes, ui::Color tint, const std::string& startTitle,
                std::function<void()> start) {
    // Read once for the build. The end time and the readout both use this copy, so they agree, and
    // a new length shows in them at the next build.
    const int length = minutes.get();
    View label = Text(startTitle)
                     .font(Font::system(13, FontWeight::semibold))
                     .foregroundStyle(tint)
                     .padding(Edges::horizontal(), 18)
                     .frame(std::nullopt, 32)
                     .background(Capsule().fill(tint.opacity(0.24)))
                     .contentShape(Capsule());
    View button = Button(std::move(start), label).buttonStyle(ButtonStyle::plain()).accessibilityLabel(startTitle);
    // Counting from zero puts the ticks on whole minutes. At 12:00 a length of 5 reads "Until
    // 12:05" and moves on by itself as time passes.
    View until = TimelineView(TimelineSchedule::periodic(60, 0.0), [length](Date now) {
        return Text("Until " + platform::shortTimeText(now + length * 60.0, platform::TimeZone::current()))
            .font(Font::system(11))
            .foregroundStyle(ui::Color::white.opacity(0.5));
    });
    // The animation is tied to the length, so the digits roll when the length changes and not at
    // other rebuilds.
    View readout = Text(ClockState::format(length * 60.0))
                       .font(Font::system(30, FontWeight::medium).monospacedDigit())
                       .foregroundStyle(tint)
                       .contentTransition(ContentTransition::numericText())
                       .animation(Animation::standard(), length);
    return VStack(8, {TimeTape(tape, minutes, tint), HStack(10, {button, until, Spacer(0), readout}).frame(std::nullopt, 34)});
}

}  // namespace pelko
