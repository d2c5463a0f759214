/*
 * Builds the lock-screen cover as layers in a top-left stack: the picture, the clock, the controls
 * and the round account button. Each layer is sized from the screen's width and height, and
 * LockArtLayout supplies the rectangles of the controls and the button. The views read the
 * now-playing model, the sharpened art and the sheet as they are built, and the button acts back
 * through the sheet. These objects are captured by reference, so they must outlive the view.
 */
#include "media/lock_art_view.h"

#include <string>

#include "media/art_backdrop.h"
#include "media/lock_controls.h"
#include "notch/glass.h"
#include "platform/locale_text.h"

namespace pelko {

using namespace ui;

namespace {

View picture(NowPlaying& np, SharpArt& sharp, double W, double H) {
    Views layers{View(ui::Color::black)};
    if (const auto& art = np.artwork.get()) {
        // The backdrop is three heights wide and centred: at 1280 × 800 it spans 2400 points and
        // runs 560 past each side. The outer view clips it.
        View backdrop = Image(lockBitmap(ArtBackdrop::image(art))).resizable().frame(3 * H, H);
        View front = EmptyView();
        if (np.hasCover.get()) {
            const auto& made = sharp.result.get();
            // The sharpened result may still belong to an earlier artwork, so it counts only if it
            // was made from this very picture; until then the plain art shows.
            const auto& shown = made && made->source == art ? made->image : art;
            // The mask fades the square cover into the backdrop over 16 % of its width at each
            // side, 128 points at a height of 800.
            LinearGradient edges{
                Gradient(
                    {{ui::Color::clear, 0}, {ui::Color::black, 0.16}, {ui::Color::black, 0.84}, {ui::Color::clear, 1}}),
                UnitPoint::leading(), UnitPoint::trailing()};
            front = Image(lockBitmap(shown)).resizable().scaledToFill().frame(H, H).clipped().mask(View(edges));
        } else {
            // Without a real cover the art is fitted small rather than filled: at a height of 800
            // it is 208 points square and raised by 96.
            front = ZStack(
                {View(ui::Color::black.opacity(0.25)),
                 Image(lockBitmap(art)).resizable().scaledToFit().frame(0.26 * H, 0.26 * H).offset(0, -0.12 * H)});
        }
        layers.push_back(ZStack({backdrop, front}).frame(W, H));
    }
    // This shade lies outside the artwork check, so it is drawn over plain black too. At a height
    // of 800 it is clear from 176 to 336 and then darkens towards the bottom, behind the controls.
    layers.push_back(View(LinearGradient{Gradient({{ui::Color::black.opacity(0.22), 0},
                                                   {ui::Color::clear, 0.22},
                                                   {ui::Color::clear, 0.42},
                                                   {ui::Color::black.opacity(0.36), 0.66},
                                                   {ui::Color::black.opacity(0.62), 1}}),
                                         UnitPoint::top(), UnitPoint::bottom()}));
    return ZStack(layers).frame(W, H);
}

View clock() {
    // Minute boundaries of the epoch are the zones' minute boundaries too.
    return TimelineView(TimelineSchedule::periodic(60, Date(0)), [](Date d) {
        const auto zone = platform::TimeZone::current();
        std::string date = platform::dateText(d, zone, "EEEdMMM");
        // Some locales put a comma after the weekday: "Sat, Aug 15" becomes "Sat Aug 15".
        std::erase(date, ',');
        return HStack(VerticalAlignment::center, 14,
                      {
                          Text(platform::shortTimeText(d, zone)).fontWeight(FontWeight::bold),
                          Text(date).opacity(0.7),
                      })
            .font(Font::system(33, FontWeight::semibold))
            .shadow(ui::Color::black.opacity(0.3), 6);
    });
}

View round(const std::string& symbol, const std::string& help, std::function<void()> action) {
    View label = SystemImage(symbol)
                     .font(Font::system(19, FontWeight::medium))
                     .foregroundStyle(ui::Color::white)
                     .frame(50, 50)
                     .modifier(glassBackground(Circle(), ui::Color::white.opacity(0.18)))
                     .overlay(Circle().strokeBorder(ui::Color::white.opacity(0.15), 1))
                     .contentShape(Circle());
    return Button(std::move(action), label).buttonStyle(ButtonStyle::plain()).help(help).accessibilityLabel(help);
}

// A view of the frame's size at the frame's origin of the top-left stack.
View placed(View v, Rect r) {
    return v.frame(r.width(), r.height()).padding(EdgeInsets{.top = r.minY(), .leading = r.minX()});
}

}  // namespace

View LockArtView(NowPlaying& np, VolumeMonitor& volume, LockSheet& sheet, SharpArt& sharp) {
    return GeometryReader([&np, &volume, &sheet, &sharp](Size size) {
        const double W = size.width, H = size.height;
        const Rect controls = LockArtLayout::controls(size), button = LockArtLayout::accountButton(size);
        // A new title or artist gives the picture a new identity, so the old one fades out as
        // another fades in instead of being altered in place.
        return ZStack(
                   Alignment::topLeading,
                   {
                       picture(np, sharp, W, H).id(np.title.get() + np.artist.get()).transition(Transition::opacity()),
                       clock().frame({.width = W}).padding(EdgeInsets{.top = 0.068 * H}),
                       placed(LockControls(np, volume, controls.height(), sheet), controls),
                       placed(round("person.fill", "Show your account", [&sheet] { sheet.putAside(); }), button),
                   })
            .frame(W, H, Alignment::topLeading)
            .clipped()
            .foregroundStyle(ui::Color::white)
            .animation(Animation::easeInOut(0.7), np.title.get())
            .offset(0, sheet.isDown.get() ? H : 0);
    });
}

}  // namespace pelko
