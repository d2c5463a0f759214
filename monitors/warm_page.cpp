/*
 * Builds the notch page for the warm screen and the slider on it. body() wraps content() in an
 * observer of the engine, so a change in what is shown, chosen or paused draws the page again.
 * Buttons and slider change nothing here themselves; they call the engine's set(), preview() and
 * backToSchedule(), and the new state comes back through the observer. The slider's static
 * functions hold its geometry: valueAt() and knob() are inverses over the track and must change
 * together.
 */
#include "monitors/warm_page.h"

#include <algorithm>
#include <cmath>

#include "addons/small_button.h"
#include "settings/settings_window.h"

namespace pelko {

using namespace ui;

namespace {
// The knob's diameter, which is also the slider's height; its centre travels over the width less
// this.
constexpr double side = 26;
// The same threshold as off in warm_screen.cpp, at or below which the engine restores the colours
// and shows 0.
bool isWarm(const WarmScreen& w) {
    return w.showing.get() > 0.004;
}
}  // namespace

std::string WarmPage::footer() const {
    // A manual choice counts as a change only against a schedule; with the schedule off, the label
    // stays the same whether or not a choice is set.
    if (warm.choice.get() && settings.warmSchedule.get()) return "Changed by hand";
    return settings.warmSchedule.get() ? "Every evening" : "Only when you ask";
}

View WarmPage::body(Date now) const {
    // The page is captured by copy because callers may build it as a temporary; the copy still
    // refers to the same engine and settings, which must outlive the view.
    return Observing(warm, [page = *this, now] { return page.content(now); });
}

View WarmPage::content(Date now) const {
    const bool warmNow = isWarm(warm);
    WarmScreen* engine = &warm;
    View icon = SystemImage(warmNow ? "sun.horizon.fill" : "sun.max.fill")
                    .font(Font::system(20, FontWeight::semibold))
                    .foregroundStyle(warmNow ? ui::Color::black : ui::Color::white)
                    .frame(44, 44)
                    .background(warmNow ? View(Circle()).foregroundStyle(
                                              LinearGradient{Gradient::colors({glow, glow.opacity(0.75)})})
                                        : View(Circle()).foregroundStyle(ui::Color::white.opacity(0.14)));
    Views top{icon,
              VStack(HorizontalAlignment::leading, 1,
                     {Text(warmNow ? "Warm screen" : "Natural colours").font(Font::system(15, FontWeight::semibold)),
                      Text(warm.summary(now))
                          .font(Font::system(12))
                          .foregroundStyle(ui::Color::white.opacity(0.6))
                          .lineLimit(1)}),
              Spacer(4)};
    if (warmNow)
        top.push_back(SmallButton{
            "Turn Off", std::nullopt, false, ui::Color::orange, [engine] {
                engine->set(WarmScreen::Choice::natural);
            }}.body());
    else if (!warm.pausedFor.get())
        top.push_back(SmallButton{
            "Warm Up", std::nullopt, true, glow, [engine] {
                engine->set(WarmScreen::Choice::warm);
            }}.body());

    // Dragging stores and shows each value without making a choice; letting go makes the choice
    // warm, so the schedule doesn't take the screen back at its next tick.
    View slider = WarmSlider{
        settings.warmth.get(), [engine](double v) { engine->preview(v); },
        [engine] {
            engine->set(WarmScreen::Choice::warm);
        }}.body();

    Views foot{Text(footer()).font(Font::system(11)).foregroundStyle(ui::Color::white.opacity(0.45)), Spacer()};
    // The condition matches the footer's "Changed by hand", so the way back appears just when that
    // label does.
    if (warm.choice.get() && settings.warmSchedule.get())
        foot.push_back(SmallButton{
            "Back to Schedule", std::nullopt, false, ui::Color::orange, [engine] {
                engine->backToSchedule();
            }}.body());
    foot.push_back(SmallButton{
        "Times and Apps", std::nullopt, false, ui::Color::orange, [] {
            SettingsWindow::shared().show(SettingsWindow::Place::of(AddOn::warm));
        }}.body());

    return VStack(HorizontalAlignment::center, 14,
                  {HStack(VerticalAlignment::center, 12, top), slider,
                   HStack(VerticalAlignment::center, std::nullopt, foot)})
        .frame(FlexFrame{.maxHeight = infinity});
}

// Measures from the knob's centre, so half a knob at either end is dead travel. At width 226 the
// travel is 200: x = 13 gives 0.15, 113 gives 0.575 and 213 gives 1. The minimum travel of 1
// avoids dividing by zero or less on a very narrow slider.
double WarmSlider::valueAt(double x, double width) {
    double travel = std::max(width - side, 1.0);
    double f = (x - side / 2) / travel;
    return f < 0 ? 0.15 : std::min(f, 1.0) * 0.85 + 0.15;
}

double WarmSlider::knob(double v, double width) {
    // Undoes valueAt() for the knob's left edge: 0.575 at width 226 gives 100, which puts the
    // centre at 113.
    return std::clamp((v - 0.15) / 0.85, 0.0, 1.0) * std::max(width - side, 0.0);
}

std::string WarmSlider::valueText(double v) {
    // The range 0.15 to 1 is read as 0 to 100, so 0.575 is "50 percent".
    return std::to_string(long(std::lround((v - 0.15) / 0.85 * 100))) + " percent";
}

double WarmSlider::adjusted(double v, bool increment) {
    // A step is 0.1 of the value, nearly 12 points of the spoken percentage, and stops at the
    // ends: 0.95 goes up to 1.
    return std::clamp(v + (increment ? 0.1 : -0.1), 0.15, 1.0);
}

View WarmSlider::body() const {
    // Copied out so that the closures below don't hold this slider, which content() builds as a
    // temporary.
    const double v = value;
    auto setter = set;
    auto finish = done;
    return GeometryReader([v, setter, finish](Size size) {
               View track = View(Capsule(RoundedCornerStyle::continuous))
                                .foregroundStyle(
                                    LinearGradient{Gradient::colors({ui::Color(0.93, 0.96, 1), ui::Color(1, 0.86, 0.62),
                                                                     ui::Color(1, 0.55, 0.16)}),
                                                   UnitPoint::leading(), UnitPoint::trailing()});
               View knobView = View(Circle())
                                   .foregroundStyle(ui::Color::white)
                                   .shadow(ui::Color::black.opacity(0.35), 3, 0, 1)
                                   .padding(3)
                                   .frame(side, side)
                                   .offset(WarmSlider::knob(v, size.width), 0);
               const double width = size.width;
               return ZStack(Alignment::leading, {track, knobView})
                   .contentShape(Capsule())
                   .gesture(DragGesture{0, CoordinateSpace::local,
                                        [setter, width](const DragValue& d) {
                                            // Calling an empty std::function throws, so a slider
                                            // without callbacks must be checked for.
                                            if (setter) setter(WarmSlider::valueAt(d.location.x, width));
                                        },
                                        [finish](const DragValue&) {
                                            if (finish) finish();
                                        }});
           })
        .frame({.height = side})
        .accessibilityElementIgnoringChildren()
        .accessibilityLabel("Warmth");
}

}  // namespace pelko
