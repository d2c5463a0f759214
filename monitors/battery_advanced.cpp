/*
 * Builds the battery page: readings become labelled facts, facts become cells, and a ring shows
 * the health when it is known. body() redraws page() on a 5 s timeline, and page() takes a new
 * reading each time unless `demo` supplies one. The static facts() and trend() work on values
 * passed to them, while the member versions gather the live ones. The order in which facts() adds
 * its entries also sets their priority, since page() keeps only the first six.
 */
#include "monitors/battery_advanced.h"

#include <cmath>

#include "addons/small_button.h"
#include "addons/weather.h"
#include "core/platform_words.h"
#include "notch/activity_views.h"
#include "platform/defaults.h"
#include "platform/locale_text.h"
#include "platform/low_power_mode.h"
#include "platform/time_zone.h"

namespace pelko {

using namespace ui;

namespace {

// A fraction of 0.754 gives 75, and 0.125 gives 13.
int roundedPercent(double fraction) {
    return int(std::round(fraction * 100));  // halves away from zero
}

// The sign is dropped because a discharging flow is negative: a flow of -8 is shown as "8 W".
std::string watts(double w) {
    return platform::wholeNumberText(std::fabs(w)) + " W";
}

View cell(const BatteryAdvanced::Fact& f) {
    Views line{Text(f.value).font(Font::system(14, FontWeight::semibold).monospacedDigit())};
    if (f.note) line.push_back(Text(*f.note).font(Font::system(10)).foregroundStyle(ui::Color::white.opacity(0.5)));
    // The children are hidden from accessibility below, so this one label has to carry the title,
    // the value and the note, as in "Charge, 75%, Charging".
    std::string label = f.id + ", " + f.value + (f.note ? " " + *f.note : "");
    return HStack(VerticalAlignment::center, 0,
                  {VStack(HorizontalAlignment::leading, 0,
                          {Text(f.id)
                               .font(Font::system(10, FontWeight::medium))
                               .foregroundStyle(ui::Color::white.opacity(0.55)),
                           HStack(VerticalAlignment::firstTextBaseline, 4, line).lineLimit(1).minimumScaleFactor(0.8)}),
                   Spacer()})
        .padding(Edges::horizontal(), 10)
        .frame({.height = 40})
        .background(RoundedRectangle(11).fill(ui::Color::white.opacity(0.08)))
        .accessibilityElementIgnoringChildren()
        .accessibilityLabel(label);
}

}  // namespace

// 59 gives "59 min", 60 gives "1 hr 0 min" and 135 gives "2 hr 15 min".
std::string BatteryAdvanced::duration(int minutes) {
    if (minutes < 60) return std::to_string(minutes) + " min";
    return std::to_string(minutes / 60) + " hr " + std::to_string(minutes % 60) + " min";
}

// A reading that is absent leaves its entry out, so the list varies in length; Charge and Low
// Power Mode are added in every case. Titles are unique within one result, which page() relies on
// when it uses them as view ids.
std::vector<BatteryAdvanced::Fact> BatteryAdvanced::facts(const BatteryDetail& d, int percent, bool lowPowerMode) {
    std::vector<Fact> out;
    // An unknown flow counts as 0, which lies between the limits of -0.5 and 0.5 used below, so it
    // is taken as neither charging nor discharging.
    const double flow = d.flow.value_or(0);
    if (d.cycles) {
        std::optional<std::string> rated;
        if (d.ratedCycles) rated = "of " + platform::wholeNumberText(*d.ratedCycles);
        out.push_back({"Charge cycles", platform::wholeNumberText(*d.cycles), rated});
    }
    out.push_back(
        {"Charge", std::to_string(percent) + "%", flow > 0.5 ? std::optional<std::string>("Charging") : std::nullopt});
    if (d.celsius) {
        const double c = *d.celsius;
        // In the unit the weather gives its temperatures in: one rule for the locale's unit.
        const bool fahrenheit = Weather::preferredUnit() == Weather::TemperatureUnit::fahrenheit;
        // The note is chosen from the Celsius value whatever unit is displayed. Both limits are
        // exclusive: 35 is "Normal", 36 and 45 are "Warm", and 46 is "Hot".
        out.push_back({"Temperature", platform::temperatureText(c, fahrenheit),
                       c > 45   ? "Hot"
                       : c > 35 ? "Warm"
                                : "Normal"});
    }
    // The same minutes mean time to full or time to empty depending on the sign of the flow, so
    // they are left out when the flow is too small to tell.
    if (d.minutesLeft && std::fabs(flow) > 0.5)
        out.push_back({flow > 0 ? "Full in" : "Time left", duration(*d.minutesLeft), std::nullopt});
    if (d.chargerWatts) out.push_back({"Charger", std::to_string(*d.chargerWatts) + " W", std::nullopt});
    // A measured load wins. Without one, the flow out of the battery stands in for it, but only
    // while discharging; when charging, the flow is not what the machine uses, so there is no
    // entry.
    if (d.load)
        out.push_back({"Using now", watts(*d.load), std::nullopt});
    else if (flow < -0.5)
        out.push_back({"Using now", watts(flow), std::nullopt});
    out.push_back({"Low Power Mode", lowPowerMode ? "On" : "Off", std::nullopt});
    if (d.made)
        out.push_back({"Made", platform::dateText(*d.made, platform::TimeZone::current(), "MMMyyyy"), std::nullopt});
    return out;
}

std::optional<std::string> BatteryAdvanced::trend(const std::optional<BatteryDetail>& d,
                                                  const std::vector<BatteryHistory::Day>& h) {
    // The check on the design capacity also protects the division below, and the one on the
    // history protects front() and back().
    if (!d || !d->design || *d->design <= 0 || h.empty()) return std::nullopt;
    // The loss is measured against the design capacity, not the first day's: from 4900 to 4700
    // with a design of 5000 is 200 / 5000, so 4%. A single day, a gain or a loss that rounds to 0
    // gives no trend.
    const int drop = int(std::round(double(h.front().full - h.back().full) / double(*d->design) * 100));
    if (drop <= 0) return std::nullopt;
    return "Down " + std::to_string(drop) + "% since " +
           platform::dateText(h.front().date, platform::TimeZone::current(), "MMMyyyy");
}

std::optional<std::string> BatteryAdvanced::trend() const {
    // The stored history belongs to the real battery, so it is not mixed with demo figures.
    if (demo) return std::nullopt;
    return trend(BatteryDetail::read(), BatteryHistory::load(platform::Defaults::standard()));
}

int BatteryAdvanced::chargePercent() const {
    // A demo with 60 of 80 gives 75. If either figure is absent or the full one is not above zero,
    // the live percentage is used.
    if (demo && demo->now && demo->full && *demo->full > 0)
        return roundedPercent(double(*demo->now) / double(*demo->full));
    return battery.percent.get();
}

std::vector<BatteryAdvanced::Fact> BatteryAdvanced::facts(const BatteryDetail& detail) const {
    return facts(detail, chargePercent(), platform::LowPowerMode::shared().isEnabled());
}

View BatteryAdvanced::ring(double h) const {
    const int percent = roundedPercent(h);
    // Compares the unrounded fraction, and 0.8 itself counts as healthy. The result sets the
    // colour, and also the word below the ring when there is no trend line to show instead.
    const bool healthy = h >= 0.8;
    const ui::Color tint = healthy ? ui::Color::green : ui::Color::orange;
    auto line = trend();
    return VStack(
               HorizontalAlignment::center, 5,
               {ZStack(Alignment::center,
                       {ProgressRing(h, tint, 7),
                        Text(std::to_string(percent) + "%").font(Font::system(24, FontWeight::bold).monospacedDigit())})
                    .frame(88, 88),
                VStack(
                    HorizontalAlignment::center, 0,
                    {Text("Battery health").font(Font::system(12, FontWeight::semibold)), Text(line      ? *line
                                                                                               : healthy ? "Good"
                                                                                                         : "Worn")
                                                                                              .font(Font::system(11))
                                                                                              .foregroundStyle(tint)})})
        .frame({.width = 112})
        .help(platformWords(
            "How much your MacBook's battery holds now, against when it was new. Below 80%, Apple suggests "
            "replacing it. macOS evens this out, so System Settings can show a little more."))
        .accessibilityElementIgnoringChildren()
        .accessibilityLabel(platformWords("MacBook battery health, ") + std::to_string(percent) + " percent");
}

View BatteryAdvanced::page(Date) const {
    // A failed read becomes an empty detail, so the page still appears with the facts that need no
    // reading.
    const BatteryDetail detail = demo ? *demo : BatteryDetail::read().value_or(BatteryDetail());
    auto all = facts(detail);
    // Six entries fill three rows of the two-column grid. With every reading present, Low Power
    // Mode and Made are the ones cut.
    if (all.size() > 6) all.resize(6);
    Views cells;
    for (auto& f : all) cells.push_back(cell(f).id(f.id));
    Views row;
    // Without a health figure the ring is left out and the grid has the row to itself.
    if (auto h = detail.health()) row.push_back(ring(*h));
    row.push_back(LazyVGrid({GridItem::flexible(10, infinity, 6), GridItem::flexible(10, infinity, 6)}, 6, cells));
    auto header =
        ZStack(Alignment::center,
               {HStack(VerticalAlignment::center, 5,
                       {SystemImage("laptopcomputer"), Text(platformWords("MacBook Battery"))})
                    .font(Font::system(13, FontWeight::semibold)),
                HStack(VerticalAlignment::center, 0,
                       {SmallButton{"Back", "chevron.left", false, ui::Color::orange, back}.body(), Spacer()})});
    return VStack(HorizontalAlignment::center, 8,
                  {header, HStack(VerticalAlignment::center, 14, row).frame(FlexFrame{.maxWidth = infinity})});
}

View BatteryAdvanced::body(Date at) const {
    // The timeline calls its closure after body() has returned, so it holds a copy of the view and
    // does not depend on `this` still being alive.
    BatteryAdvanced self = *this;
    return TimelineView(TimelineSchedule::periodic(5, at), [self](Date d) { return self.page(d); });
}

}  // namespace pelko
