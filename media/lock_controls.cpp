/*
 * Builds the cover's control block, the small player card and the slider they need. Playback state
 * flows from the model into the views, and presses and released drags flow back as commands. A
 * drag in progress lives in the sheet's published fields, so it survives the rebuilding of the
 * views and overrides the model's value until release. The models and the sheet are captured by
 * reference and must outlive the views.
 */
#include "media/lock_controls.h"

#include <algorithm>

#include "clock/clock_state.h"
#include "notch/now_playing_views.h"
#include "platform/ui/picture_bitmaps.h"

namespace pelko {

using namespace ui;

Bitmap lockBitmap(const std::shared_ptr<const platform::Picture>& picture) {
    // The cover, its sharpened copy, the backdrop and an icon at most, each converted once.
    return PictureBitmaps::bitmap(picture);
}

View LockSlider(double value, double thickness, std::function<void(double)> set,
                Published<std::optional<double>>& dragging) {
    // While a drag is on, its fraction replaces the given value, so a moving playback position
    // cannot pull the fill from under the pointer. The clamp keeps a position beyond the duration
    // at a full track. The capsule also grows by half during the drag, from 8 to 12 points for
    // example, which still fits the 20-point strip.
    const bool isDragging = dragging.get().has_value();
    const double shown = std::clamp(dragging.get().value_or(value), 0.0, 1.0);
    const double thick = isDragging ? thickness * 1.5 : thickness;
    return GeometryReader([=, &dragging](Size size) {
               const double w = size.width;
               // Maps the pointer to a fraction of the width: x = 420 of 560 gives 0.75. Points
               // outside the strip clamp to 0 or 1, and a zero width gives 0 instead of dividing
               // by it.
               auto fraction = [w](const DragValue& v) { return w > 0 ? std::clamp(v.location.x / w, 0.0, 1.0) : 0.0; };
               // A minimum distance of 0 makes a plain press count as a drag, so clicking on the
               // track is enough to set the value.
               DragGesture drag{.minimumDistance = 0,
                                .coordinateSpace = CoordinateSpace::local,
                                .onChanged = [&dragging, fraction](const DragValue& v) { dragging = fraction(v); },
                                .onEnded =
                                    [&dragging, fraction, set](const DragValue& v) {
                                        // The value is sent before the drag is cleared. In the
                                        // other order the slider would fall back to the old value
                                        // before the command was given.
                                        if (set) set(fraction(v));
                                        dragging = std::nullopt;
                                    }};
               View track =
                   Capsule(RoundedCornerStyle::continuous).fill(ui::Color::white.opacity(0.32)).frame(w, thick);
               // The fill is never narrower than the resting thickness, so a value of 0 still
               // shows a round dot. With a width of 560 and a thickness of 8, fractions below 1/70
               // look alike.
               View fill = Capsule(RoundedCornerStyle::continuous)
                               .fill(ui::Color::white.opacity(0.95))
                               .frame(std::max(thickness, w * shown), thick);
               // The rectangular content shape lets the whole strip take the drag, not just the
               // thin capsule. The animation is tied to the thickness, so it runs when a drag
               // starts or ends, not on each move of the fill.
               return ZStack(Alignment::leading, {track, fill})
                   .animation(Animation::easeOut(0.15), thick)
                   .frame(w, size.height, Alignment::leading)
                   .contentShape(Rectangle())
                   .gesture(drag);
           })
        .frame({.height = 20});
}

// Font sizes, button sizes and the gaps between buttons are fractions of h, so the block scales
// with the screen: at h = 270 the title is 21.6 points. The sliders' thickness and the small
// labels stay fixed.
View LockControls(NowPlaying& np, VolumeMonitor& volume, double h, LockSheet& sheet) {
    // Redrawn twice a second, as the position depends on the time asked for and not on a published
    // change alone.
    View progress = TimelineView(TimelineSchedule::periodic(0.5), [&np, &sheet](Date d) {
        // A duration of 0 shows an empty track instead of dividing by zero, and the remaining time
        // stops at 0. With 87 of 214 seconds played the fill is about 0.41 and 127 seconds remain.
        // Both labels follow the model, so they do not follow the pointer during a drag.
        const double P = np.position(d), D = np.duration.get();
        return VStack(HorizontalAlignment::center, 6,
                      {
                          LockSlider(
                              D > 0 ? P / D : 0, 8, [&np](double f) { np.seek(f); }, sheet.progressDrag),
                          HStack({
                                     Text(ClockState::format(P)),
                                     Spacer(),
                                     Text("-" + ClockState::format(std::max(D - P, 0.0))),
                                 })
                              .font(Font::system(14, FontWeight::semibold).monospacedDigit())
                              .foregroundStyle(ui::Color::white.opacity(0.65)),
                      });
    });
    // The unlimited width centres the buttons, since the column around them aligns to the leading
    // edge.
    View buttons = HStack(h * 0.16,
                          {
                              ControlButton("backward.fill", h * 0.125, [&np] { np.previousTrack(); }),
                              ControlButton(np.isPlaying.get() ? "pause.fill" : "play.fill", h * 0.18,
                                            [&np] { np.togglePlayPause(); }),
                              ControlButton("forward.fill", h * 0.125, [&np] { np.nextTrack(); }),
                          })
                       .frame({.maxWidth = infinity});
    // Muting shows an empty track while the monitor keeps its level. When the volume cannot be
    // set, the row turns transparent rather than being left out, so it keeps its place and the
    // rows above do not shift.
    View volumeRow = HStack(14,
                            {
                                SystemImage("speaker.fill"),
                                LockSlider(
                                    volume.isMuted.get() ? 0 : volume.level.get(), 5,
                                    [&volume](double f) { volume.set(float(f)); }, sheet.volumeDrag),
                                SystemImage("speaker.wave.2.fill"),
                            })
                         .font(Font::system(14))
                         .foregroundStyle(ui::Color::white.opacity(0.65))
                         .opacity(volume.isSettable() ? 1 : 0);
    // The three flexible spacers share whatever height the rows leave, which pins the title to the
    // top and the volume row to the bottom.
    return VStack(HorizontalAlignment::leading, 0,
                  {
                      Text(np.title.get()).font(Font::system(h * 0.08, FontWeight::bold)).lineLimit(1),
                      Text(np.artist.get()).font(Font::system(h * 0.075)).opacity(0.7).lineLimit(1),
                      Spacer(0),
                      progress,
                      Spacer(0),
                      buttons,
                      Spacer(0),
                      volumeRow,
                  })
        .shadow(ui::Color::black.opacity(0.25), 8);
}

View LockPlayer(NowPlaying& np, LockSheet& sheet) {
    View badge = SystemImage("arrow.up.left.and.arrow.down.right")
                     .font(Font::system(8, FontWeight::bold))
                     .padding(4)
                     .background(Circle().fill(ui::Color::black.opacity(0.6)))
                     .padding(2);
    View art = ArtworkView(lockBitmap(np.artwork.get()), 9).frame(48, 48).overlay(badge, Alignment::bottomTrailing);
    // The action is looked up in the sheet at the press, so one installed after this view was
    // built still takes effect.
    View cover = Button([&sheet] { sheet.bringBack(); }, art)
                     .buttonStyle(ButtonStyle::plain())
                     .accessibilityLabel("Show the cover");
    View texts = VStack(HorizontalAlignment::leading, 1,
                        {
                            Text(np.title.get()).font(Font::system(14, FontWeight::semibold)).lineLimit(1),
                            Text(np.artist.get()).font(Font::system(13)).opacity(0.65).lineLimit(1),
                        });
    // Track presence and duration are copied when the view is built, whereas the position is asked
    // of the model for each given date.
    NowPlayingSource source;
    source.hasTrack = np.hasTrack();
    source.duration = np.duration.get();
    source.position = [&np](Date d) { return np.position(d); };
    source.seekToFraction = [&np](double f) { np.seek(f); };
    View content = VStack(HorizontalAlignment::center, 4,
                          {
                              HStack(VerticalAlignment::center, 12,
                                     {
                                         cover,
                                         texts,
                                         Spacer(4),
                                         ControlButton("backward.fill", 14, [&np] { np.previousTrack(); }),
                                         ControlButton(np.isPlaying.get() ? "pause.fill" : "play.fill", 19,
                                                       [&np] { np.togglePlayPause(); }),
                                         ControlButton("forward.fill", 14, [&np] { np.nextTrack(); }),
                                     }),
                              ProgressRow(source),
                          });
    const Shape card = RoundedRectangle(24, RoundedCornerStyle::continuous);
    // The card is drawn behind the padded content before the outer frame is applied, so it hugs
    // the content at the bottom and leaves spare height above it bare.
    return content.padding(14)
        .background(
            card.fill(ui::Color::black.opacity(0.55)).overlay(card.strokeBorder(ui::Color::white.opacity(0.12), 1)))
        .foregroundStyle(ui::Color::white)
        .frame({.maxWidth = infinity, .maxHeight = infinity, .alignment = Alignment::bottom});
}

}  // namespace pelko
