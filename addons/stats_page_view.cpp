// The stats page and its sparklines (the shared text helpers are in stats_page.cpp).
#include <algorithm>
#include <cmath>

#include "addons/stats_page.h"
#include "platform/locale_text.h"

namespace pelko {

using namespace ui;

// Places the values from the right edge leftwards. An empty list gives an empty path, and a single
// value gives a starting point with no line.
Path Sparkline::path(const Rect& rect) const {
    Path p;
    if (values.empty()) return p;
    // 40 points have 39 gaps between them, so the 40th value back lands on the left edge. A
    // capacity of 2 or less uses the full width, which also avoids dividing by zero.
    const double step = capacity > 2 ? rect.width() / double(capacity - 1) : rect.width();
    const size_t n = values.size();
    for (size_t i = 0; i < n; ++i) {
        double v = values[i];
        // NaN is replaced first because std::clamp would let it through into the path.
        v = std::isnan(v) ? 0 : std::clamp(v, 0.0, 1.0);
        // With three values and a step of 5, the points lie 10, 5 and 0 left of maxX. A value of 1
        // reaches the top of the rect, 0 its bottom.
        Point pt{rect.maxX() - double(n - 1 - i) * step, rect.maxY() - v * rect.height()};
        if (i == 0)
            p.move(pt);
        else
            p.line(pt);
    }
    return p;
}

Shape Sparkline::shape() const {
    // The closure holds its own copy, since the shape can outlive this Sparkline: card() calls
    // shape() on a temporary.
    Sparkline copy = *this;
    return CustomShape([copy](const Rect& r) { return copy.path(r); });
}

namespace {

// One card: title, value and graph stacked. Its children are hidden from accessibility and
// replaced by a single label, so title and value are read together.
View card(const std::string& title, const std::string& value, const std::vector<double>& history, ui::Color colour) {
    StrokeStyle line;
    line.lineWidth = 1.5;
    line.lineCap = LineCap::round;
    line.lineJoin = LineJoin::round;
    return VStack(2, HorizontalAlignment::leading,
                  {Text(title).font(Font::system(11)).foregroundStyle(ui::Color::white.opacity(0.55)),
                   Text(value).font(Font::system(15, FontWeight::semibold).monospacedDigit()).lineLimit(1),
                   Sparkline{history, 40}.shape().stroke(colour, line).padding(Edges(Edge::top), 2)})
        .padding(10)
        .frame(FlexFrame{.maxWidth = infinity, .alignment = Alignment::leading})
        .background(RoundedRectangle(12, RoundedCornerStyle::continuous).fill(ui::Color::white.opacity(0.08)))
        .accessibilityElementIgnoringChildren()
        .accessibilityLabel(title + ", " + value);
}

// The help text serves twice, as the tooltip and as the first half of the accessibility label,
// because the symbol alone doesn't say what the number means.
View pill(const std::string& symbol, const std::string& text, const std::string& help) {
    return HStack(6, {SystemImage(symbol)
                          .font(Font::system(10, FontWeight::semibold))
                          .foregroundStyle(ui::Color::white.opacity(0.5)),
                      Text(text)
                          .font(Font::system(11, FontWeight::medium).monospacedDigit())
                          .lineLimit(1)
                          .minimumScaleFactor(0.8)})
        .frame(FlexFrame{.maxWidth = infinity})
        .frame({.height = 26})
        .background(RoundedRectangle(8, RoundedCornerStyle::continuous).fill(ui::Color::white.opacity(0.08)))
        .help(help)
        .accessibilityElementIgnoringChildren()
        .accessibilityLabel(help + ", " + text);
}

// The cards and pills at the last sample.
View readings(const SystemStats& stats) {
    const SystemStats::Sample& now = stats.now.get();
    // gigabytes() returns a bare number, so the unit is written once after the total, as in "12.5
    // of 16 GB".
    View graph = HStack(
        8,
        {card("Processor", platform::percentText(now.cpu), stats.cpuHistory.get(), ui::Color::green),
         card("Memory", StatsPage::gigabytes(now.memoryUsed) + " of " + StatsPage::gigabytes(now.memoryTotal) + " GB",
              stats.memoryHistory.get(), ui::Color::cyan)});
    View line = HStack(8, {pill("internaldrive", StatsPage::size(now.diskFree) + " free", "Disk space available"),
                           pill("arrow.down", StatsPage::size(now.down) + "/s", "Download speed"),
                           pill("arrow.up", StatsPage::size(now.up) + "/s", "Upload speed")});
    return VStack(8, {graph, line});
}

}  // namespace

View StatsPage::body() const {
    // The closures capture the model's address instead of this, so they don't depend on how long
    // the StatsPage lives; the SystemStats must outlive the view.
    SystemStats* model = &stats;
    return Observing(stats, [model] { return readings(*model); })
        .foregroundStyle(ui::Color::white)
        .onAppear([model] { model->appeared(); })
        .onDisappear([model] { model->disappeared(); });
}

}  // namespace pelko
