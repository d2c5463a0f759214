/*
 * Makes a wide, blurred backdrop out of a square cut from the artwork's centre, laid three times
 * side by side with the outer two mirrored so the seams match. The latest result is kept with the
 * picture it came from, and asking again with the same picture object returns it without new work.
 * When a drawing step fails, the caller gets the artwork itself and nothing is kept, so the next
 * call tries again.
 */
#include "media/art_backdrop.h"

#include <cairo.h>

#include <algorithm>

#include "media/picture_filters.h"

namespace pelko {

namespace {

// Holding the source, not just its address, keeps another picture from being allocated there and
// mistaken for it.
struct Kept {
    std::shared_ptr<const platform::Picture> source, backdrop;
};
Kept& last() {
    static Kept kept;
    return kept;
}

// The strip: mirrored, as it is, mirrored, each a square of the artwork's centre `side` wide.
std::optional<platform::Picture> strip(const platform::Picture& art, int side) {
    const int s = std::min(art.width, art.height);
    platform::Picture out{3 * side, side, std::vector<uint32_t>(size_t(3 * side) * side)};
    // Testing s first keeps an empty picture from reaching the division below.
    const bool ok =
        s > 0 && picture_filters::drawPicture(art, reinterpret_cast<unsigned char*>(out.pixels.data()), true, 3 * side,
                                              side, [&](cairo_t* cr, cairo_surface_t* source) {
                                                  const double k = double(side) / s;
                                                  const double x0 = (art.width - s) / 2.0, y0 = (art.height - s) / 2.0;
                                                  for (int piece = 0; piece < 3; ++piece) {
                                                      const bool mirrored = piece != 1;
                                                      cairo_save(cr);
                                                      // The clip confines each paint to its own square;
                                                      // without it the padded source would cover the
                                                      // neighbouring pieces.
                                                      cairo_rectangle(cr, piece * side, 0, side, side);
                                                      cairo_clip(cr);
                                                      // A mirrored piece starts at its right edge and runs
                                                      // left. With side 100, the crop's left edge lands on
                                                      // x = 100 in pieces 0 and 1, and its right edge on x
                                                      // = 200 in pieces 1 and 2.
                                                      cairo_translate(cr, piece * side + (mirrored ? side : 0), 0);
                                                      cairo_scale(cr, mirrored ? -k : k, k);
                                                      cairo_translate(cr, -x0, -y0);
                                                      cairo_set_source_surface(cr, source, 0, 0);
                                                      cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
                                                      cairo_pattern_set_extend(cairo_get_source(cr), CAIRO_EXTEND_PAD);
                                                      cairo_paint(cr);
                                                      cairo_restore(cr);
                                                  }
                                              });
    if (!ok) return std::nullopt;
    return out;
}

}  // namespace

std::shared_ptr<const platform::Picture> ArtBackdrop::image(const std::shared_ptr<const platform::Picture>& artwork) {
    if (!artwork) return artwork;
    Kept& kept = last();
    // Compares pointers, not pixels: an equal picture in another object is made anew.
    if (kept.source == artwork) return kept.backdrop;
    // Blurred at half size with half the radius, then drawn back up: a blur this wide leaves no
    // detail that the half size could lose, at a quarter of the work.
    auto made = strip(*artwork, side / 2);
    if (!made) return artwork;
    picture_filters::gaussianBlur(*made, blurRadius / 2);
    auto full = picture_filters::scaled(*made, 3 * side, side);
    if (!full) return artwork;
    kept = {artwork, std::make_shared<const platform::Picture>(std::move(*full))};
    return kept.backdrop;
}

void ArtBackdrop::forget() {
    last() = {};
}

}  // namespace pelko
