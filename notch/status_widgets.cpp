/*
 * Turns plain values into small shapes whose changes are animated by the views themselves. For the
 * headphones activity, the reported levels are reduced to one, shown as a ring or replaced by a
 * word, and placed in the wings beside the notch. Its entrance hangs on the flag: the overload
 * that may change it observes it and sets it on appearing, and the other overload then builds the
 * end state the animations run to.
 */
#include "notch/status_widgets.h"

#include <algorithm>

#include "notch/wings.h"

namespace pelko {

using namespace ui;

namespace {

StrokeStyle line(double width, LineCap cap) {
    StrokeStyle s;
    s.lineWidth = width;
    s.lineCap = cap;
    s.lineJoin = LineJoin::miter;
    s.miterLimit = 10;
    return s;
}

}  // namespace

// Presence is tested, not the value, so a reported 0 counts. Buds at 80 and 35 give 35, and a lone
// bud stands for itself.
std::optional<int> shownLevel(const HeadphonesState& h) {
    if (h.single) return h.single;
    if (h.left && h.right) return std::min(*h.left, *h.right);
    if (h.left) return h.left;
    return h.right;
}

View AirPodsActivity(const HeadphonesState& headphones, double notchWidth, double wing, AppearFlag& appear) {
    // The flag flips once the activity is on screen, which starts the entrance.
    AppearFlag* flag = &appear;
    // The view keeps a pointer, so the flag must outlive it. The cast to const selects the reading
    // overload; without it this function would call itself again.
    return Observing(appear,
                     [headphones, notchWidth, wing, flag] {
                         return AirPodsActivity(headphones, notchWidth, wing, static_cast<const AppearFlag&>(*flag));
                     })
        .onAppear([flag] {
            // Setting the flag just once avoids a further change notice if the view appears again.
            if (!flag->shown.get()) flag->shown = true;
        });
}

View AirPodsActivity(const HeadphonesState& headphones, double notchWidth, double wing, const AppearFlag& appear) {
    const bool shown = appear.shown.get();
    View left = SystemImage(headphones.symbol)
                    .font(Font::system(16, FontWeight::medium))
                    .scaleEffect(shown ? 1 : 0.2)
                    .rotationEffect(shown ? 0 : -35)
                    .opacity(shown ? 1 : 0)
                    .animation(Animation::spring(0.55, 0.55).delay(0.1), shown);
    auto level = shownLevel(headphones);
    View right = level ? BatteryRing(*level, shown) : Text("Connected").font(Font::system(12, FontWeight::semibold));
    return Wings(notchWidth, wing, left, right);
}

View BatteryRing(int level, bool filled) {
    ui::Color c = level > 20 ? ui::Color::green : ui::Color::red;
    // The trim is 0 until filled turns true, which gives the animation its starting point; level
    // 75 then draws three quarters of the circle. The quarter turn back makes the arc start at the
    // top.
    return ZStack({
                      Circle().stroke(c.opacity(0.25), line(2.5, LineCap::butt)),
                      Circle()
                          .trim(0, filled ? level / 100.0 : 0)
                          .stroke(c, line(2.5, LineCap::round))
                          .rotationEffect(-90)
                          .animation(Animation::easeOut(0.9).delay(0.25), filled),
                      Text(std::to_string(level)).font(Font::system(8, FontWeight::bold).monospacedDigit()).foregroundStyle(c),
                  })
        .frame(20, 20);
}

View BatteryGlyph(int percent, bool charging) {
    // Charging wins over a low level. Otherwise 21 is white and 20 is red, the same limit as the
    // ring's.
    ui::Color f = charging ? ui::Color::green : percent >= 21 ? ui::Color::white : ui::Color::red;
    // The fill is 9.5 points wide at 50 percent and 19 at 100. At 5 percent it would be 0.95, so
    // the minimum of 2 keeps it visible.
    View body = ZStack(Alignment::leading,
                       {
                           RoundedRectangle(3.5).stroke(ui::Color::white.opacity(0.45), line(1, LineCap::butt)),
                           RoundedRectangle(2).fill(f).frame({.width = std::max(percent * 19 / 100.0, 2.0)}).padding(2),
                           charging ? SystemImage("bolt.fill")
                                          .font(Font::system(7, FontWeight::black))
                                          .foregroundStyle(ui::Color::black)
                                          .frame({.width = 25})
                                    : EmptyView(),
                       })
                    .frame(25, 12);
    View terminal = RoundedRectangle(1).fill(ui::Color::white.opacity(0.45)).frame(1.5, 4);
    return HStack(1, {body, terminal});
}

View LevelBar(double value, ui::Color tint) {
    const double v = std::clamp(value, 0.0, 1.0);
    // The width is known only at layout, hence the reader. The animation follows the clamped
    // value, so going from 1.2 to 1.4 moves nothing.
    return GeometryReader([v, tint](Size size) {
               return ZStack(Alignment::leading, {
                                                     Capsule().fill(ui::Color::white.opacity(0.2)),
                                                     Capsule().fill(tint).frame({.width = size.width * v}),
                                                 });
           })
        .animation(Animation::easeOut(0.15), v);
}

}  // namespace pelko
