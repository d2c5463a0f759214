/*
 * Builds the now-playing panel and its parts from a NowPlayingSource, which supplies the state and
 * the callbacks. The views keep no player state: they read the source when built and copy its
 * callbacks into their buttons and gestures. Two parts refresh on their own in between, the
 * progress row by a timeline while music plays and the equalizer by observing the source of the
 * levels. NowPlayingView puts the pieces together and greys what cannot be used without a track.
 */
#include "notch/now_playing_views.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "notch/status_widgets.h"

namespace pelko {

using namespace ui;

namespace {

// Calling an empty std::function throws, so a callback that the source leaves unset makes its
// button do nothing.
void call(const std::function<void()>& f) {
    if (f) f();
}

}  // namespace

// Rounds down to whole seconds, so 59.9 gives 0:59. Hours appear from 3600 on, and only then are
// the minutes padded: 65 gives 1:05 and 3725 gives 1:02:05.
std::string formatProgressTime(double t) {
    long s = long(std::floor(t));
    char out[32];
    if (s < 3600) std::snprintf(out, sizeof out, "%ld:%02ld", s / 60, s % 60);
    else std::snprintf(out, sizeof out, "%ld:%02ld:%02ld", s / 3600, (s % 3600) / 60, s % 60);
    return out;
}

ButtonStyle PressStyle() {
    return ButtonStyle([](const ButtonConfiguration& c) {
        // The circle is there at rest too, with opacity 0, so a press changes values of the same
        // views and the animation can run between them. It is tied to isPressed, so other changes
        // of the label do not start it.
        return c.label.background(Circle().fill(ui::Color::white.opacity(c.isPressed ? 0.15 : 0)))
            .scaleEffect(c.isPressed ? 0.9 : 1)
            .animation(Animation::easeOut(0.12), c.isPressed);
    });
}

// The frame is larger than the symbol, 40 × 36 for a size of 22, and the circle set as content
// shape makes that area respond rather than the symbol's strokes.
View ControlButton(const std::string& symbol, double size, std::function<void()> action) {
    View label = SystemImage(symbol)
                     .font(Font::system(size, FontWeight::medium))
                     .contentTransition(ContentTransition::symbolReplace())
                     .frame(size + 18, size + 14)
                     .contentShape(Circle());
    return Button(std::move(action), label).buttonStyle(PressStyle());
}

// With no track there is nothing to skip from: greyed, and its label says so.
View SkipButton(const std::string& symbol, bool hasTrack, const std::function<void()>& action, const std::string& name) {
    // The action is copied into the closure: the parameter is a reference, and the button runs it
    // long after this function has returned.
    if (hasTrack) return ControlButton(symbol, 22, [action] { call(action); });
    return ControlButton(symbol, 22, {})
        .disabled(true)
        .opacity(0.35)
        .accessibilityLabel(name + ": nothing is playing");
}

// Blue while the source names a route symbol, otherwise a dimmed white.
View AirPlayButton(const NowPlayingSource& np) {
    View label = SystemImage("airplay.audio")
                     .font(Font::system(17, FontWeight::medium))
                     .foregroundStyle(np.airPlaySymbol ? ui::Color::blue : ui::Color::white.opacity(0.75))
                     .frame(30, 30)
                     .contentShape(Circle());
    return Button([f = np.showAirPlayMenu] { call(f); }, label).buttonStyle(PressStyle());
}

View ArtworkView(const Bitmap& image, double corner) {
    View content = !image.isNull()
                       ? Image(image).resizable().scaledToFill()
                       : ZStack({View(ui::Color::level(0.2)),
                                 SystemImage("music.note")
                                     .font(Font::system(corner * 1.6, FontWeight::medium))
                                     .foregroundStyle(ui::Color::white.opacity(0.45))});
    // The clear colour takes the offered size and the picture lies over it without affecting
    // layout, so an image scaled to fill may be larger than the space. The clip comes last to cut
    // off what sticks out.
    return View(ui::Color::clear).overlay(content).clipShape(RoundedRectangle(corner, RoundedCornerStyle::continuous));
}

namespace {

// The equalizer's bars as one outline, so that a change of levels (about 47 a second while music
// plays) lays out, compares and damages one node instead of a stack of five: capsules 3 points
// wide and 2.5 apart, each 3 + 13 × its level high and centred on the middle, for a rectangle
// of 25 × 16 points (a larger or smaller one scales the bars with it). The levels, from 0 to 1,
// are the animatable data.
class EqualizerBars : public ShapeBase<EqualizerBars> {
public:
    static constexpr double barWidth = 3, spacing = 2.5, height = 16, lowest = 3;
    // Five bars take 5 × 3 + 4 × 2.5 = 25. Zero is handled apart because bars - 1 would wrap round
    // in an unsigned type.
    static double width(size_t bars) { return bars ? double(bars) * barWidth + double(bars - 1) * spacing : 0; }

    explicit EqualizerBars(std::vector<double> levels) : levels_(std::move(levels)) {
        for (double& l : levels_) l = std::clamp(l, 0.0, 1.0);
    }

    ui::Path path(const Rect& r) const override {
        ui::Path p;
        for (size_t i = 0; i < levels_.size(); ++i) {
            const Rect bar = barIn(r, levels_, i);
            p.addRoundedRect(bar, std::min(bar.width(), bar.height()) / 2, false);  // a capsule
        }
        return p;
    }
    std::vector<double> animatableData() const override { return levels_; }
    // Values can be mixed only between equal numbers of bars, so another count gives no shape. The
    // constructor clamps again, which keeps values that overshoot during an animation in range.
    std::shared_ptr<const ShapeImpl> withAnimatableData(const std::vector<double>& data) const override {
        if (data.size() != levels_.size()) return nullptr;
        return std::make_shared<EqualizerBars>(data);
    }
    // Holds because the levels are clamped, so no bar is higher than the rectangle, and because
    // the horizontal scale makes the row exactly as wide.
    bool staysInside() const override { return true; }
    // The tallest bar's band: short bars damage a short band, clear of the closed notch's
    // outline just above and below the wings.
    std::optional<Rect> outlineBounds(const Rect& r, const std::vector<double>& data) const override {
        // Works on the data passed in rather than on levels_, so it can answer for values other
        // than the shape's own; they must still be of the same count.
        if (data.empty() || data.size() != levels_.size()) return std::nullopt;
        // Starts inside out, so that the first bar sets both edges. In a rectangle 16 high with a
        // highest level of 0.5 the band is 9.5 high and starts 3.25 below the top.
        double top = r.maxY(), bottom = r.minY();
        for (size_t i = 0; i < data.size(); ++i) {
            const Rect bar = barIn(r, data, i);
            top = std::min(top, bar.minY());
            bottom = std::max(bottom, bar.maxY());
        }
        return Rect{r.minX(), top, r.width(), bottom - top};
    }
    // The pixels of five separate capsules, as the bars were drawn before they became one shape.
    bool fillsPiecesApart() const override { return true; }

private:
    // Scales the 25 × 16 layout to the rectangle and centres the bar vertically. At natural size a
    // level of 0.5 is 3 + 13 × 0.5 = 9.5 high, and bar 2 starts at 2 × 5.5 = 11. The levels are
    // clamped here as well because outlineBounds passes its data unclamped. There must be at least
    // one level, or the width divided by would be 0.
    static Rect barIn(const Rect& r, const std::vector<double>& levels, size_t i) {
        const double x = r.width() / width(levels.size()), y = r.height() / height;
        const double h = (lowest + (height - lowest) * std::clamp(levels[i], 0.0, 1.0)) * y, w = barWidth * x;
        return {r.minX() + double(i) * (barWidth + spacing) * x, r.minY() + (r.height() - h) / 2, w, h};
    }

    std::vector<double> levels_;
};

}  // namespace

namespace {
// Each change of levels eases to the new ones over about a sound block.
const Animation kLevelsChange = Animation::linear(0.05);

// Carries no animation of its own, because its two users each add one: Equalizer as a modifier and
// bars through Observing.
View stillBars(const std::vector<double>& levels, ui::Color color) {
    return EqualizerBars(levels).fill(color).frame(EqualizerBars::width(levels.size()), EqualizerBars::height);
}
}  // namespace

View Equalizer(const std::vector<double>& levels, ui::Color color) {
    return stillBars(levels, color).animation(kLevelsChange, levels);
}

namespace {
// The levels change some 47 times a second: the bars follow the spectrum's levels as the data
// of their one shape, which the host retargets where it stands.
View bars(const NowPlayingSource& np, const std::vector<double>& levels) {
    // Both the source to observe and the function that reads it are needed; without either, the
    // levels given by the caller are drawn.
    if (!np.levelsSource || !np.levels) return Equalizer(levels, np.accent);
    // Copies the reader instead of the whole source. Clamping as the shape's constructor does
    // keeps the observed data equal to what the shape holds.
    auto data = [read = np.levels] {
        std::vector<double> levels = read();
        for (double& l : levels) l = std::clamp(l, 0.0, 1.0);
        return levels;
    };
    return Observing(*np.levelsSource, data, kLevelsChange,
                     [accent = np.accent](const std::vector<double>& levels) { return stillBars(levels, accent); });
}
}  // namespace

View AudioIndicator(const NowPlayingSource& np, const std::vector<double>& levels, double iconSize) {
    const Transition popIn = Transition::scale(0.00001).combined(Transition::opacity());
    // The two ids make the route symbol and the bars different views, so switching between them
    // removes one and inserts the other, and the transition runs. A change from one route symbol
    // to another keeps the id.
    View shown = np.airPlaySymbol ? SystemImage(*np.airPlaySymbol)
                                        .font(Font::system(iconSize, FontWeight::semibold))
                                        .foregroundStyle(np.accent)
                                        .id("route")
                                  : bars(np, levels).id("bars");
    // The stack stays in place while its child is exchanged, so the animation sits on it. It
    // follows the route symbol alone, and changes of level do not set off the spring.
    return ZStack({shown.transition(popIn)}).animation(Animation::spring(0.35, 0.8), np.airPlaySymbol);
}

View ProgressRow(const NowPlayingSource& np) {
    // A paused player's position stands still: nothing to redraw until the player changes.
    const auto schedule = np.isPlaying ? TimelineSchedule::periodic(0.5) : TimelineSchedule::stopped();
    // The source is captured by value because the timeline calls this again after the function has
    // returned.
    return TimelineView(schedule, [np](Date d) {
        const double p = np.position ? np.position(d) : 0, D = np.duration;
        // An unknown or zero duration shows an empty bar instead of dividing by zero.
        const double f = D > 0 ? p / D : 0;
        auto seek = np.seekToFraction;
        // The reader supplies the width that turns a pointer position into a share of the track:
        // 50 points into a bar of 200 seeks to 0.25. Without a seek callback or a width the drag
        // does nothing.
        View bar = GeometryReader([f, seek](Size size) {
                       DragGesture drag{0, CoordinateSpace::local, {}, [seek, w = size.width](const DragValue& v) {
                                            if (seek && w > 0) seek(v.location.x / w);
                                        }};
                       // The bar is drawn 6 high inside the full 14, and the rectangle set as
                       // content shape lets the space above and below it take the drag too.
                       return LevelBar(f, ui::Color::white)
                           .frame({.height = 6})
                           .frame(size.width, size.height)
                           .contentShape(Rectangle())
                           .gesture(drag);
                   }).frame({.height = 14});
        // The minimum widths and the equal digits keep the bar from shifting as the times change.
        // At 65 of 200 seconds the labels read 1:05 and -2:15; a position past the end shows
        // -0:00.
        return HStack(VerticalAlignment::center, 10,
                      {
                          Text(formatProgressTime(p)).fixedSize().frame({.minWidth = 34, .alignment = Alignment::leading}),
                          bar,
                          Text("-" + formatProgressTime(std::max(D - p, 0.0)))
                              .fixedSize()
                              .frame({.minWidth = 38, .alignment = Alignment::trailing}),
                      })
            .font(Font::system(11, FontWeight::semibold).monospacedDigit())
            .foregroundStyle(ui::Color::white.opacity(0.5));
    });
}

// Without a track the layout stays the same: the title reads Not Playing, the artist is left out
// and the progress row is dimmed. levels is what the indicator draws when the source has none to
// observe.
View NowPlayingView(const NowPlayingSource& np, const std::vector<double>& levels) {
    View texts = VStack(HorizontalAlignment::leading, 1,
                        {
                            Text(np.hasTrack ? np.title : "Not Playing").font(Font::system(15, FontWeight::semibold)).lineLimit(1),
                            np.hasTrack ? Text(np.artist)
                                              .font(Font::system(15))
                                              .foregroundStyle(ui::Color::white.opacity(0.55))
                                              .lineLimit(1)
                                        : EmptyView(),
                        });
    View top = HStack(VerticalAlignment::center, 12,
                      {
                          ArtworkView(np.artwork, 10).frame(50, 50).onTapGesture([f = np.activatePlayer] { call(f); }),
                          texts,
                          Spacer(8),
                          AudioIndicator(np, levels, 18),
                      });
    // Four equal spacers spread the three buttons evenly. Play depends on canPlay and not on
    // hasTrack, so it can be enabled while both skip buttons are grey.
    View transport = HStack(0, {
                                   Spacer(0),
                                   SkipButton("backward.fill", np.hasTrack, np.previousTrack, "Previous track"),
                                   Spacer(0),
                                   np.canPlay ? ControlButton(np.isPlaying ? "pause.fill" : "play.fill", 30,
                                                              [f = np.togglePlayPause] { call(f); })
                                              : ControlButton("play.fill", 30, {})
                                                    .disabled(true)
                                                    .opacity(0.35)
                                                    .accessibilityLabel("Play: nothing is playing, and there is no "
                                                                        "default music player to start"),
                                   Spacer(0),
                                   SkipButton("forward.fill", np.hasTrack, np.nextTrack, "Next track"),
                                   Spacer(0),
                               });
    // Stacked rather than put in one row, so that the AirPlay button at the right edge does not
    // push the transport buttons off centre.
    View controls = ZStack({transport, HStack({Spacer(), AirPlayButton(np)})});
    return VStack(HorizontalAlignment::center, 0,
                  {
                      top,
                      ProgressRow(np).padding(Edge::top, 14).opacity(np.hasTrack ? 1 : 0.35),
                      controls.padding(Edge::top, 4),
                  });
}

}  // namespace pelko
