#include "clock/time_tape.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>

namespace pelko {

using namespace ui;

namespace {
constexpr const char* tapeLabel = "Length";
}  // namespace

View TapeRulerView(double position, ui::Color tint) {
    return GeometryReader([position, tint](Size size) {
        double w = size.width;
        double mid = w / 2;
        int reach = int(mid / TapeModel::pointsPerMinute) + 4;
        int c = int(std::round(position));
        Views marks;
        for (int i = std::max(c - reach, 0); i <= std::max(c + reach, 0); ++i) {
            if (i > TapeModel::highest) continue;
            double x = (i - position) * TapeModel::pointsPerMinute + mid;
            double t = std::max(0.0, 1 - std::fabs(i - position));
            bool reached = i <= position + 0.5;
            // Keyed by minute, so a glide moves each mark rather than swapping neighbours.
            const std::string key = std::to_string(i);
            auto tick = [&](Paint paint) { return RoundedRectangle(1).fill(paint).frame(2, 20).offset(x - 1, 19); };
            marks.push_back(tick(tint.opacity(reached ? 0.95 : 0.35)).id("t" + key));
            if (t > 0) marks.push_back(tick(ui::Color::white.opacity(t)).id("tl" + key));
            if (i % 5 != 0) continue;
            auto label = [&](Paint paint) {
                // Centred on (x, 8): a box wider than any label, centred there.
                return Text(TapeRuler::label(i))
                    .font(Font::system(11, FontWeight::semibold).monospacedDigit())
                    .foregroundStyle(paint)
                    .fixedSize()
                    .frame(60, 16)
                    .offset(x - 30, 0);
            };
            marks.push_back(label(tint.opacity(reached ? 0.95 : 0.5)).id("l" + key));
            if (t > 0) marks.push_back(label(ui::Color::white.opacity(t)).id("ll" + key));
        }
        return ZStack(Alignment::topLeading, std::move(marks)).frame(w, size.height, Alignment::topLeading);
    });
}

View TimeTape(TapeModel& model, const MinutesBinding& minutes, ui::Color tint) {
    model.bind(minutes.get());
    model.onChange = minutes.set;
    // The ticks fade out towards both ends.
    LinearGradient fade{Gradient({{ui::Color::clear, 0}, {ui::Color::black, 0.16}, {ui::Color::black, 0.84}, {ui::Color::clear, 1}}),
                        UnitPoint::leading(), UnitPoint::trailing()};
    // A drag and the settle move the ruler alone.
    TapeModel* tape = &model;
    View ruler = Observing(model, [tape, tint] { return TapeRulerView(tape->position.get(), tint); })
                     .frame(FlexFrame{.maxWidth = infinity, .minHeight = 40, .maxHeight = 40})
                     .mask(Rectangle().fill(fade));
    View pointer = SystemImage("arrowtriangle.up.fill").font(Font::system(8)).foregroundStyle(tint);
    DragGesture drag{.minimumDistance = 0,
                     .coordinateSpace = CoordinateSpace::global,
                     .onChanged =
                         [tape](const DragValue& v) {
                             if (!tape->input.isDown()) tape->input.mouseDown(v.startLocation.x);
                             tape->input.mouseDragged(v.location.x);
                         },
                     .onEnded = [tape](const DragValue&) { tape->input.mouseUp(); }};
    return VStack(3, {ruler, pointer})
        .contentShape(Rectangle())
        .gesture(std::move(drag))
        .cursor(Cursor::openHand, Cursor::closedHand)
        .onScrollWheel([](const ScrollEvent&) {})  // swallowed: the panel around never scrolls from here
        .accessibilityElementIgnoringChildren()
        .accessibilityValue(std::to_string(minutes.get()) + " minutes")
        // From the bound value, which the glide clamps, so a step past either end changes nothing.
        .accessibilityAdjustableAction([tape, get = minutes.get](bool up) { tape->glide(get() + (up ? 1 : -1)); })
        .accessibilityLabel(tapeLabel);
}

bool isTapeInput(const ui::RenderNode& node) {
    if (!node.interaction || node.interaction->accessibilityLabel != tapeLabel) return false;
    // Each modifier is a node of its own: the drag and the swallowed scroll lie beneath the label.
    bool drags = false, scrolls = false;
    std::function<void(const ui::RenderNode&)> walk = [&](const ui::RenderNode& n) {
        if (n.interaction && n.interaction->drag) drags = true;
        if (n.interaction && n.interaction->scroll) scrolls = true;
        for (const auto& c : n.children) walk(*c);
    };
    walk(node);
    return drags && scrolls;
}

}  // namespace pelko
