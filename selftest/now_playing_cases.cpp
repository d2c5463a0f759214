/*
 * Feeds made-up player reports to a now-playing model and checks its position and artwork after
 * each one, then checks enlarging and comparing covers on striped pictures. The reports go to one
 * model in order, and what each should give depends on the cover left by the one before, so they
 * can't be reordered.
 */
#include "selftest/now_playing_cases.h"

#include <cairo.h>
#include <unistd.h>

#include <cmath>
#include <vector>

#include "media/now_playing.h"
#include "media/sharp_art.h"
#include "platform/run_loop.h"
#include "platform/ui/bitmap.h"
#include "platform/ui/color.h"

namespace pelko {

namespace {

// A square picture of n pixels with the colours as equal vertical stripes, left to right.
ui::Bitmap cover(int n, const std::vector<ui::Color>& colours) {
    ui::Bitmap bitmap(n, n);
    cairo_t* cr = cairo_create(bitmap.surface());
    const size_t m = colours.size();
    for (size_t i = 0; i < m; ++i) {
        ui::RGBA c = colours[i].resolve(ui::ColorScheme::light);
        cairo_set_source_rgba(cr, c.r, c.g, c.b, c.a);
        // Stripe edges are fractional when n doesn't divide evenly. Three colours on 301 pixels
        // meet at about 100.3 and 200.7, while four on 336 are exactly 84 wide each.
        const double x0 = double(i) * n / double(m), x1 = double(i + 1) * n / double(m);
        cairo_rectangle(cr, x0, 0, x1 - x0, n);
        cairo_fill(cr);
    }
    cairo_destroy(cr);
    cairo_surface_mark_dirty(bitmap.surface());
    return bitmap;
}

}  // namespace

void testNowPlaying(const Check& check, platform::RunLoop& loop) {
    const std::string png = cover(640, {ui::Color::red, ui::Color::teal}).pngData();
    NowPlaying np(loop);
    // Linux has no Finder to stand for "some application": this process is the player.
    const int32_t pid = int32_t(getpid());
    using Kind = SystemNowPlaying::Update::Artwork::Kind;
    // Artist and album stay the same in every report, so the title and the kind of artwork decide
    // whether a cover is kept. The image bytes are sent only with a new image.
    auto step = [&](const std::string& title, double duration, double elapsed, Date timestamp, Kind artwork) {
        SystemNowPlaying::Update u;
        u.pid = pid;
        u.playing = true;
        u.artist = "Ivo Berg";
        u.album = "First";
        u.title = title;
        u.duration = duration;
        u.elapsed = elapsed;
        u.timestamp = timestamp;
        u.artwork.kind = artwork;
        if (artwork == Kind::newImage) u.artwork.bytes = png;
        np.handleSystem(u);
    };

    Date now = loop.now();
    // Elapsed was 30 ten seconds ago and the song is playing, so the position should now be 40,
    // give or take a second. The length of 0 must not hold it back.
    step("One", 0, 30, now - 10, Kind::none);
    check("a song without a length still moves on", np.hasTrack() && std::abs(np.position(loop.now()) - 40) <= 1);
    check("until the cover comes, the app's icon stands in", np.artwork.get() && !np.hasCover.get());
    // Same title as before, now with a cover. Its width of 640 shows that the artwork is the
    // picture sent and no longer the icon.
    step("One", 200, 30, loop.now(), Kind::newImage);
    check("a cover that arrives late is used", np.hasCover.get() && SharpArt::width(np.artwork.get()) == 640);
    step("Two", 180, 0, loop.now(), Kind::unchanged);
    check("the next song on an album keeps it", np.hasCover.get() && np.title.get() == "Two");
    step("Three", 180, 0, loop.now(), Kind::none);
    check("and a song without one doesn't keep the last one's", !np.hasCover.get());
}

void testCovers(const Check& check) {
    using ui::Color;
    auto picture = [](int n, const std::vector<Color>& colours) { return cover(n, colours).picture(); };
    const std::vector<Color> festive{Color::pink, Color::white, Color::blue, Color::yellow};
    const platform::Picture p336 = picture(336, festive);
    const platform::Picture p301 = picture(301, {Color::green, Color::black, Color::orange});
    for (const auto& [name, source] : {std::pair{"336", &p336}, std::pair{"301", &p301}}) {
        // Enlarging can give no result, so that is tested before the width and the colours are
        // looked at.
        auto enlarged = SharpArt::enlarge(*source);
        check(std::string("a ") + name + "-pixel cover is enlarged with its colours kept",
              enlarged && SharpArt::width(&*enlarged) >= 900 && SharpArt::looksSame(*enlarged, *source));
    }
    // The same stripes at 336 and 900 pixels must match, so the comparison can't depend on size.
    check("a different cover is never mistaken for it",
          !SharpArt::looksSame(p336, p301) && SharpArt::looksSame(p336, picture(900, festive)));
}

}  // namespace pelko
