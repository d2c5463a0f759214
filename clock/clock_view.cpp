#include "clock/clock_view.h"

#include "clock/time_tape.h"
#include "notch/glass.h"
#include "platform/locale_text.h"

namespace pelko {

using namespace ui;

namespace {

View paletteSymbol(const std::string& name, ui::Color color) {
    return SystemImage(name).symbolRenderingMode(SymbolRenderingMode::palette).foregroundStyle(color, color);
}

// Sets ClockState::tab inside a 0.2 s ease-in-out animation when pressed.
View segment(const char* title, bool selected) {
    return Text(title)
        .font(Font::system(12, FontWeight::semibold))
        .foregroundStyle(selected ? ui::Color::black : ui::Color::white.opacity(0.7))
        .frame(FlexFrame{.maxWidth = infinity})
        .frame(std::nullopt, 24)
        .background(Capsule().fill(selected ? ui::Color::white : ui::Color::clear));
}

}  // namespace

View ClockView(const ClockState& clock, const TapeModel& tape, Date at) {
    using Tab = ClockState::Tab;
    Tab tab = clock.tab.get();
    View switcher = HStack(2, {segment("World", tab == Tab::world), segment("Timer", tab == Tab::timer),
                               segment("Alarm", tab == Tab::alarm), segment("Stopwatch", tab == Tab::stopwatch)})
                        .padding(2)
                        .background(Capsule().fill(ui::Color::white.opacity(0.1)));
    View pane;
    switch (tab) {
        case Tab::world: pane = WorldPane(clock, 4, at); break;
        case Tab::timer: pane = TimerPane(clock, tape, at); break;
        case Tab::alarm: pane = AlarmPane(clock, 3, at); break;
        case Tab::stopwatch: pane = StopwatchPane(clock, at); break;
    }
    return VStack(10, {switcher, pane.frame(FlexFrame{.maxWidth = infinity, .maxHeight = infinity})});
}

View RoundButton(const std::string& title, ui::Color tint) {
    return Text(title)
        .font(Font::system(12, FontWeight::semibold))
        .foregroundStyle(tint)
        .frame(58, 58)
        .background(Circle().fill(tint.opacity(0.2)))
        .overlay(Circle().stroke(tint.opacity(0.25), 1).padding(3));
}

View PillButton(const std::string& title, std::optional<std::string> symbol, bool prominent) {
    Views label;
    if (symbol) label.push_back(SystemImage(*symbol));
    label.push_back(Text(title));
    return HStack(5, std::move(label))
        .font(Font::system(12, FontWeight::semibold))
        .foregroundStyle(prominent ? ui::Color::black : ui::Color::white)
        .padding(Edges::horizontal(), 12)
        .frame(std::nullopt, 26)
        .modifier(glassBackground(Capsule(), prominent ? ui::Color::orange : ui::Color::white.opacity(0.14),
                                  prominent ? std::optional<ui::Color>(ui::Color::orange) : std::nullopt, true));
}

// Every "Add …", "All Alarms", "Add or Edit" and "Edit Cities" button opens the clock settings.
View WorldPane(const ClockState& clock, int limit, Date at) {
    if (clock.worldCities->empty() && !clock.home->has_value())
        return VStack(8, {Text("No cities yet").font(Font::system(14, FontWeight::semibold)), PillButton("Add Cities", "plus", false)});
    auto here = platform::TimeZone::current();
    auto rows = ClockState::travelCities(clock.home.get(), here, clock.worldCities.get());
    size_t shown = std::min(rows.size(), size_t(std::max(limit, 0)));
    size_t hidden = rows.size() - shown;
    double timeSize = shown >= 4 ? 21 : 26;
    Views columns;
    for (size_t i = 0; i < shown; ++i) {
        const auto& row = rows[i];
        bool day = ClockState::isDaytime(row.timeZone, at);
        View header = HStack(4, {paletteSymbol(day ? "sun.max.fill" : "moon.fill", day ? ui::Color::yellow : ui::Color::indigo)
                                     .font(Font::system(9)),
                                 Text(row.name).font(Font::system(12, FontWeight::semibold)).lineLimit(1)});
        View time = Text(ClockState::timeText(row.timeZone, at))
                        .font(Font::system(timeSize, FontWeight::light).monospacedDigit())
                        .lineLimit(1)
                        .minimumScaleFactor(0.7);
        View subtitle = Text(ClockState::travelLine(row, at, here))
                            .font(Font::system(10))
                            .foregroundStyle(ui::Color::white.opacity(0.5))
                            .lineLimit(1)
                            .minimumScaleFactor(0.8);
        columns.push_back(VStack(3, {header, time, subtitle}).frame(FlexFrame{.maxWidth = infinity}).id(row.id));
        if (i + 1 < shown)
            columns.push_back(Rectangle().fill(ui::Color::white.opacity(0.12)).frame(1, 50).padding(Edge::top, 4));
    }
    std::string more = hidden == 0 ? "Edit Cities" : std::to_string(hidden) + " more \u00b7 Edit Cities";
    View settings = HStack(4, {Text(more).font(Font::system(10, FontWeight::medium)).foregroundStyle(ui::Color::white.opacity(0.45))});
    return VStack(8, {HStack(VerticalAlignment::top, 0, std::move(columns)), settings});
}

View AlarmPane(const ClockState& clock, int limit, Date at) {
    const auto& alarms = clock.alarms.get();
    if (alarms.empty())
        return VStack(8, {Text("No alarms").font(Font::system(14, FontWeight::semibold)), PillButton("Add Alarm", "plus", false)});
    Views rows;
    for (size_t i = 0; i < alarms.size() && i < size_t(std::max(limit, 0)); ++i) {
        const auto& alarm = alarms[i];
        // Pressed: setAlarm(id, !enabled, now). Labelled "Turn off alarm" / "Turn on alarm".
        View toggle = ZStack(alarm.enabled ? Alignment::trailing : Alignment::leading,
                             {Capsule().fill(alarm.enabled ? ui::Color::orange : ui::Color::white.opacity(0.18)),
                              Circle().fill(ui::Color::white).padding(2).frame(18, 18)})
                          .frame(30, 18)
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
    if (auto next = clock.nextAlarm())
        side.push_back(Text("Rings " + platform::relativeDateText(next->next, at))
                           .font(Font::system(11))
                           .foregroundStyle(ui::Color::white.opacity(0.55)));
    side.push_back(PillButton(size_t(std::max(limit, 0)) < alarms.size() ? "All Alarms" : "Add or Edit", std::nullopt, false));
    return HStack(16, {VStack(HorizontalAlignment::leading, 5, std::move(rows)), Spacer(),
                       VStack(HorizontalAlignment::trailing, 8, std::move(side))});
}

View TimerPane(const ClockState& clock, const TapeModel& tape, Date at) {
    // Start: startTimer(chosenMinutes × 60, now).
    if (!clock.timerActive()) return TapeSetter(tape, clock.chosenMinutes.get(), ui::Color::orange, "Start", at);
    bool running = clock.timerRunning();
    const auto& timer = *clock.timer.get();
    std::string status = "Paused";
    if (running) status = timer.end ? "Ends at " + platform::shortTimeText(*timer.end, platform::TimeZone::current()) : "";
    View countdown = Text(ClockState::format(clock.timerRemaining(at)))
                         .font(Font::system(44, FontWeight::light).monospacedDigit())
                         .foregroundStyle(ui::Color::orange)
                         .opacity(running ? 1 : 0.6);
    View line = Text(status).font(Font::system(11)).foregroundStyle(ui::Color::white.opacity(0.5));
    // Cancel: cancelTimer(); Pause / Resume: pauseTimer(now) / resumeTimer(now).
    View buttons = HStack(8, {PillButton("Cancel", std::nullopt, false), PillButton(running ? "Pause" : "Resume", std::nullopt, true)});
    return HStack(18, {VStack(HorizontalAlignment::leading, 2, {countdown, line}), Spacer(), buttons});
}

View StopwatchPane(const ClockState& clock, Date at) {
    using State = ClockState::Stopwatch::State;
    const auto& watch = clock.stopwatch.get();
    bool running = watch.state == State::running;
    Views times{Text(ClockState::format(clock.stopwatchElapsed(at), true)).font(Font::system(40, FontWeight::light).monospacedDigit())};
    for (size_t i = 0; i < watch.laps.size() && i < 2; ++i) {
        std::string text = "Lap " + std::to_string(watch.laps.size() - i) + "   " + ClockState::format(watch.laps[i], true);
        times.push_back(Text(text).font(Font::system(11).monospacedDigit()).foregroundStyle(ui::Color::white.opacity(0.55)).id(std::to_string(i)));
    }
    // Left: lapOrReset(now), disabled while reset. Right: startOrStopStopwatch(now).
    View left = RoundButton(running ? "Lap" : "Reset", ui::Color::white).opacity(watch.state == State::reset ? 0.35 : 1);
    View right = RoundButton(running ? "Stop" : "Start", running ? ui::Color::red : ui::Color::green);
    return HStack(0, {left, Spacer(), VStack(4, std::move(times)), Spacer(), right});
}

View TapeSetter(const TapeModel& tape, int minutes, ui::Color tint, const std::string& startTitle, Date at) {
    View start = Text(startTitle)
                     .font(Font::system(13, FontWeight::semibold))
                     .foregroundStyle(tint)
                     .padding(Edges::horizontal(), 18)
                     .frame(std::nullopt, 32)
                     .background(Capsule().fill(tint.opacity(0.24)));
    View until = Text("Until " + platform::shortTimeText(at + minutes * 60.0, platform::TimeZone::current()))
                     .font(Font::system(11))
                     .foregroundStyle(ui::Color::white.opacity(0.5));
    View length = Text(ClockState::format(minutes * 60.0)).font(Font::system(30, FontWeight::medium).monospacedDigit()).foregroundStyle(tint);
    return VStack(8, {TimeTape(tape, tint), HStack(10, {start, until, Spacer(0), length}).frame(std::nullopt, 34)});
}

}  // namespace pelko
