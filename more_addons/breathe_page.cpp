/*
 * Computes the breathing rhythm from the time since the start and draws it as a flower, a title
 * and a time line. breath() turns seconds into a phase and an opening level, frame() lays out one
 * moment, and body() calls both for each drawn frame. The start time in BreatheState decides
 * everything: with none the page is drawn once and stands still, otherwise an animation timeline
 * keeps drawing it.
 */
#include "more_addons/breathe_page.h"

#include <cmath>
#include <memory>

#include "addons/small_button.h"
#include "clock/clock_state.h"
#include "platform/sound.h"

namespace pelko {

using namespace ui;

namespace {

struct BreatheState : ObservableObject {
    // Published, so starting or stopping redraws the page; the phase below is a plain member
    // because it changes while drawing and must not cause another draw.
    Published<std::optional<Date>> began{this, std::nullopt};
    bool wasBreathingIn = true;  // the phase of the last frame, for the ticks
};

}  // namespace

// Both phases use one curve, run backwards for the breath out. At 2 s x is 0.5 and at 7 s it is 1
// - 3/6 = 0.5, so both are half open. At 4 s x is 1 from either side, so the flower does not jump.
// The cosine makes the movement slow down towards each turn.
BreathePage::Breath BreathePage::breath(double elapsed) {
    const double c = std::fmod(elapsed, cycle);
    const bool in = c < inhale;
    const double x = in ? c / inhale : 1 - (c - inhale) / exhale;
    return {in, (1 - std::cos(M_PI * x)) / 2};
}

// At 0 the six petals lie on one another; at 1 each is moved out 27 points, half its width. The
// offset comes before the rotation, so the petals swing around the common centre.
View BreathePage::flower(double s) {
    Views petals;
    for (int i = 0; i < 6; ++i)
        petals.push_back(Circle()
                             .fill(LinearGradient{Gradient::colors({ui::Color::mint, ui::Color::teal}),
                                                  UnitPoint::top(), UnitPoint::bottom()})
                             .opacity(0.45)
                             .frame(54, 54)
                             .offset(0, -27 * s)
                             .rotationEffect(60 * i + 60 * s));
    // Fully open, a petal reaches 27 + 27 = 54 points from the centre, and 1.05 times that is
    // about 57, inside the 65 that the frame allows.
    return ZStack(std::move(petals)).scaleEffect(0.45 + 0.6 * s).blendMode(BlendMode::screen).frame(130, 130);
}

View BreathePage::frame(std::optional<Date> began, Date at, View button) const {
    const double t = began ? at - *began : 0;
    const Breath b = began ? breath(t) : Breath{};
    std::string title = !began ? "Breathe" : b.breathingIn ? "Breathe in" : "Breathe out";
    std::string line = began ? ClockState::format(t, false) : "Slow breaths: in for four, out for six.";
    // The text column has a fixed width, so the flower does not move sideways when the title
    // changes length.
    return HStack(VerticalAlignment::center, 26,
                  {flower(b.level),
                   VStack(HorizontalAlignment::leading, 8,
                          {Text(title)
                               .font(Font::system(20, FontWeight::semibold))
                               .foregroundStyle(ui::Color::white)
                               .accessibilityLabel(title),
                           Text(line)
                               .font(Font::system(12))
                               .monospacedDigit()
                               .foregroundStyle(ui::Color::white.opacity(0.55))
                               .accessibilityLabel(line),
                           button})
                       .frame(FlexFrame{.minWidth = 210, .maxWidth = 210, .alignment = Alignment::leading})})
        .frame(FlexFrame{.maxWidth = infinity, .maxHeight = infinity});
}

View BreathePage::body() const {
    Settings* store = &settings;
    platform::RunLoop* clock = &loop;
    const BreathePage page = *this;
    return Stateful<BreatheState>(
        "breathe.began", [] { return std::make_shared<BreatheState>(); },
        [page, store, clock](const std::shared_ptr<BreatheState>& state) {
            // The button's action holds the state weakly, so a press that comes after the state is
            // gone does nothing.
            std::weak_ptr<BreatheState> weak = state;
            auto button = [weak, clock](bool running) {
                return SmallButton{running ? "Stop" : "Start", std::nullopt, !running, ui::Color::mint,
                                   [weak, clock] {
                                       if (auto s = weak.lock()) {
                                           // An exercise starts with a breath in, so resetting the
                                           // phase here keeps the first frame from ticking.
                                           s->wasBreathingIn = true;
                                           s->began = s->began.get() ? std::nullopt : std::optional<Date>(clock->now());
                                       }
                                   }}
                    .body();
            };
            auto draw = [page, store, state, button](Date d) {
                const auto began = state->began.get();
                const bool in = began ? breath(d - *began).breathingIn : true;
                // The comparison must come before the update below: it is true for just one frame
                // at each turn, such as the first one after 4 s.
                if (in != state->wasBreathingIn && began && store->haptics.get())
                    platform::Haptics::shared().perform(platform::HapticPattern::levelChange);
                // Updated even when haptics are off, so switching them on in mid-breath does not
                // bring a late tick.
                state->wasBreathingIn = in;
                return page.frame(began, d, button(began.has_value()));
            };
            if (!state->began.get()) return draw(clock->now());
            return TimelineView(TimelineSchedule::animation(), draw);
        });
}

}  // namespace pelko
