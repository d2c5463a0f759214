#include "notch/now_playing_views.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "notch/status_widgets.h"

namespace pelko {

using namespace ui;

namespace {

void call(const std::function<void()>& f) {
    if (f) f();
}

}  // namespace

std::string formatProgressTime(double t) {
    long s = long(std::floor(t));
    char out[32];
    if (s < 3600) std::snprintf(out, sizeof out, "%ld:%02ld", s / 60, s % 60);
    else std::snprintf(out, sizeof out, "%ld:%02ld:%02ld", s / 3600, (s % 3600) / 60, s % 60);
    return out;
}

ButtonStyle PressStyle() {
    return ButtonStyle([](const ButtonConfiguration& c) {
        return c.label.background(Circle().fill(ui::Color::white.opacity(c.isPressed ? 0.15 : 0)))
            .scaleEffect(c.isPressed ? 0.9 : 1)
            .animation(Animation::easeOut(0.12), c.isPressed);
    });
}

View ControlButton(const std::string& symbol, double size, std::function<void()> action) {
    View label = SystemImage(symbol)
                     .font(Font::system(size, FontWeight::medium))
                     .contentTransition(ContentTransition::symbolReplace())
                     .frame(size + 18, size + 14)
                     .contentShape(Circle());
    return Button(std::move(action), label).buttonStyle(PressStyle());
}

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
    return View(ui::Color::clear).overlay(content).clipShape(RoundedRectangle(corner, RoundedCornerStyle::continuous));
}

View Equalizer(const std::vector<double>& levels, ui::Color color) {
    Views bars;
    for (size_t i = 0; i < levels.size(); ++i)
        bars.push_back(Capsule().fill(color).frame(3, 3 + 13 * std::clamp(levels[i], 0.0, 1.0)).id(std::to_string(i)));
    return HStack(VerticalAlignment::center, 2.5, bars).frame({.height = 16}).animation(Animation::linear(0.05), levels);
}

namespace {
View bars(const NowPlayingSource& np, const std::vector<double>& levels) {
    if (!np.levelsSource || !np.levels) return Equalizer(levels, np.accent);
    return Observing(*np.levelsSource, [read = np.levels, accent = np.accent] { return Equalizer(read(), accent); });
}
}  // namespace

View AudioIndicator(const NowPlayingSource& np, const std::vector<double>& levels, double iconSize) {
    const Transition popIn = Transition::scale(0.00001).combined(Transition::opacity());
    View shown = np.airPlaySymbol ? SystemImage(*np.airPlaySymbol)
                                        .font(Font::system(iconSize, FontWeight::semibold))
                                        .foregroundStyle(np.accent)
                                        .id("route")
                                  : bars(np, levels).id("bars");
    return ZStack({shown.transition(popIn)}).animation(Animation::spring(0.35, 0.8), np.airPlaySymbol);
}

View ProgressRow(const NowPlayingSource& np) {
    // A paused player's position stands still: nothing to redraw until the player changes.
    const auto schedule = np.isPlaying ? TimelineSchedule::periodic(0.5) : TimelineSchedule::stopped();
    return TimelineView(schedule, [np](Date d) {
        const double p = np.position ? np.position(d) : 0, D = np.duration;
        const double f = D > 0 ? p / D : 0;
        auto seek = np.seekToFraction;
        View bar = GeometryReader([f, seek](Size size) {
                       DragGesture drag{0, CoordinateSpace::local, {}, [seek, w = size.width](const DragValue& v) {
                                            if (seek && w > 0) seek(v.location.x / w);
                                        }};
                       return LevelBar(f, ui::Color::white)
                           .frame({.height = 6})
                           .frame(size.width, size.height)
                           .contentShape(Rectangle())
                           .gesture(drag);
                   }).frame({.height = 14});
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
    View transport = HStack(0, {
                                   Spacer(0),
                                   ControlButton("backward.fill", 22, [f = np.previousTrack] { call(f); }),
                                   Spacer(0),
                                   ControlButton(np.isPlaying ? "pause.fill" : "play.fill", 30, [f = np.togglePlayPause] { call(f); }),
                                   Spacer(0),
                                   ControlButton("forward.fill", 22, [f = np.nextTrack] { call(f); }),
                                   Spacer(0),
                               });
    View controls = ZStack({transport, HStack({Spacer(), AirPlayButton(np)})});
    return VStack(HorizontalAlignment::center, 0,
                  {
                      top,
                      ProgressRow(np).padding(Edge::top, 14).opacity(np.hasTrack ? 1 : 0.35),
                      controls.padding(Edge::top, 4),
                  });
}

}  // namespace pelko
