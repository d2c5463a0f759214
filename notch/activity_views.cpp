/*
 * Builds the small views of running activities. CompanionBubble sizes a black disc from the
 * notch's height and has content() pick the drawing for the activity's kind; the kinds with a
 * progress value go through ring() to ProgressRing, and timer and focus pass a function of the
 * date, so their rings recompute without a new state. AppIcon asks a process-wide lookup that has
 * to be set beforehand, or it draws its fallback symbol.
 */
#include "notch/activity_views.h"

#include <algorithm>

#include "notch/now_playing_views.h"
#include "notch/wings.h"

namespace pelko {

using namespace ui;

namespace {

// A function-local static is built on first use, so the setter and the readers share one lookup
// whatever the order of static initialisation.
AppIconLookup& iconLookup() {
    static AppIconLookup lookup;
    return lookup;
}

StrokeStyle line(double width, LineCap cap) {
    StrokeStyle s;
    s.lineWidth = width;
    s.lineCap = cap;
    return s;
}

View tinted(const std::string& symbol, double size, FontWeight weight, ui::Color tint) {
    return SystemImage(symbol)
        .font(Font::system(size, weight))
        .symbolRenderingMode(SymbolRenderingMode::palette)
        .foregroundStyle(tint, tint);
}

// A ring with a symbol in it, framed 8 points inside the bubble.
View ring(double d, double value, const std::string& symbol, ui::Color tint) {
    return ZStack({ProgressRing(value, tint, 2.5), tinted(symbol, 0.32 * d, FontWeight::bold, tint)}).frame(d - 8, d - 8);
}

// The timer and focus rings read the time left at each second's tick.
View tickingRing(double d, std::function<double(Date)> left, double length, const std::string& symbol, ui::Color tint) {
    // The closure outlives this call, so it captures copies. With 90 s left of 300 the ring stands
    // at 0.3, a minute later at 0.1; the floor of 1 on the length keeps a zero duration from
    // dividing.
    return TimelineView(TimelineSchedule::periodic(1), [=](Date at) {
        double value = left ? left(at) / std::max(length, 1.0) : 0;
        return ring(d, value, symbol, tint);
    });
}

View content(NotchPresentation kind, const CompanionState& s, double d) {
    switch (kind) {
    case NotchPresentation::music: return ArtworkView(s.artwork, d / 2).frame(d - 7, d - 7);
    case NotchPresentation::timer:
        return tickingRing(d, s.timerLeft, s.timerLeft ? s.timerDuration : 1, "timer", ui::Color::orange);
    case NotchPresentation::focus:
        return tickingRing(d, s.focusLeft, s.focusLength, s.focusOnBreak ? "cup.and.saucer.fill" : "target",
                           s.focusOnBreak ? ui::Color::green : ui::Color::purple);
    case NotchPresentation::stopwatch: return tinted("stopwatch", 12, FontWeight::semibold, ui::Color::orange);
    case NotchPresentation::call: return s.callBundleID ? AppIcon(*s.callBundleID).frame(d - 10, d - 10) : EmptyView();
    case NotchPresentation::event:
        return tinted("calendar", 12, FontWeight::semibold, s.eventColor.value_or(ui::Color::red));
    case NotchPresentation::download: return ring(d, s.downloadFraction, "arrow.down", ui::Color::blue);
    case NotchPresentation::rain:
        return tinted(s.rainSymbol.value_or("cloud.rain.fill"), 12, FontWeight::semibold, ui::Color::cyan);
    // Dividing by 100.0 keeps the fraction: 80 gives 0.8, where integer division would give 0.
    case NotchPresentation::charging: return ring(d, s.batteryPercent / 100.0, "bolt.fill", ui::Color::green);
    case NotchPresentation::awake: return tinted("cup.and.saucer.fill", 12, FontWeight::semibold, ui::Color::orange);
    case NotchPresentation::agent:
        return s.agent ? tinted(s.agent->symbol, 12, FontWeight::semibold, s.agent->tint) : EmptyView();
    // Other kinds get no content, so the bubble remains a plain black disc.
    default: return EmptyView();
    }
}

}  // namespace

View ProgressRing(double value, ui::Color tint, double width) {
    // The floor leaves a visible dot at 0 or below, as when a timer has run over; the ceiling
    // closes the ring at 1.3 as at 1. The animation is keyed on this clamped value, so changes
    // beyond the limits start none.
    const double v = std::clamp(value, 0.02, 1.0);
    return ZStack({
        Circle().stroke(tint.opacity(0.25), line(width, LineCap::butt)),
        Circle().trim(0, v).stroke(tint, line(width, LineCap::round)).rotationEffect(-90),
    })
        .animation(Animation::easeOut(0.3), v);
}

void setAppIconLookup(AppIconLookup lookup) { iconLookup() = std::move(lookup); }
const AppIconLookup& appIconLookup() {
    return iconLookup();
}

View AppIcon(const std::string& bundleID) {
    // Calling an empty std::function throws, hence the first test. A missing icon and a null
    // bitmap both fall through to the microphone.
    if (iconLookup())
        if (auto icon = iconLookup()(bundleID); icon && !icon->isNull()) return Image(*icon).resizable().scaledToFit();
    return SystemImage("mic.fill").foregroundStyle(ui::Color::orange);
}

// The icon gets its font and tint here, so callers pass a bare symbol. Equal-width digits keep a
// counting value from jittering, and a long one may shrink to 0.8 of 13 points, 10.4, before it is
// cut.
View SimpleActivity(const std::string& value, ui::Color tint, double notchWidth, double wing, View icon) {
    View left = icon.font(Font::system(14, FontWeight::semibold)).foregroundStyle(tint);
    View right = Text(value)
                     .font(Font::system(13, FontWeight::semibold).monospacedDigit())
                     .foregroundStyle(tint)
                     .lineLimit(1)
                     .minimumScaleFactor(0.8)
                     .contentTransition(ContentTransition::numericText());
    return Wings(notchWidth, wing, left, right);
}

View CompanionBubble(NotchPresentation kind, const CompanionState& state) {
    const double d = state.notchHeight - 6;
    return content(kind, state, d).frame(d, d).background(Circle().fill(ui::Color::black)).clipShape(Circle());
}

}  // namespace pelko
