/*
 * Serves whole pictures and square tiles alike from one list shared by the whole process and
 * guarded by one mutex. A look-up matches the picture, tile side and exact scale: a hit moves to
 * the front, a miss renders the bitmap, puts it there and trims the list. Rendering happens with
 * the lock held, so two threads asking for the same bitmap make it once, while the others wait.
 */
#include "platform/ui/picture_bitmaps.h"

#include <cairo.h>

#include <algorithm>
#include <list>
#include <mutex>

namespace pelko::ui {

namespace {

struct Entry {
    // Only compared, not followed: an address may be reused once its picture dies, so a match must
    // also pass the check of the weak reference.
    const platform::Picture* key;
    std::weak_ptr<const platform::Picture> picture;
    int tile;  // pixels on a side; 0 for the whole picture
    double scale;
    Bitmap bitmap;
    size_t bytes;
};

struct Kept {
    std::mutex lock;
    std::list<Entry> entries;  // the most recently drawn first
    size_t bytes = 0;

    void drop(std::list<Entry>::iterator it) {
        bytes -= it->bytes;
        entries.erase(it);
    }
    void trim() {
        for (auto it = entries.begin(); it != entries.end();)
            if (it->picture.expired()) {
                auto gone = it++;
                drop(gone);
            } else {
                ++it;
            }
        // Stopping at one entry spares the bitmap just added: 2400 × 2400 pixels take 23,040,000
        // bytes, over the 16,777,216 allowed, yet stay.
        while (entries.size() > 1 && (bytes > PictureBitmaps::maxBytes || entries.size() > PictureBitmaps::maxEntries))
            drop(std::prev(entries.end()));
    }
};

Kept& kept() {
    static Kept k;
    return k;
}

Bitmap scaledTile(const platform::Picture& picture, int pixels, double scale) {
    Bitmap source = Bitmap::fromPicture(picture);
    Bitmap tile(pixels, pixels, scale);
    // An empty source leaves the tile undrawn, and the division below never meets a zero side.
    if (source.isNull() || source.width() <= 0 || source.height() <= 0) return tile;
    cairo_t* cr = cairo_create(tile.surface());
    // A 300 × 200 picture in a 40 tile gives k = 0.2, so it is drawn 60 × 40 and moved by -10
    // across, losing the same at both ends.
    const double k = double(pixels) / std::min(source.width(), source.height());
    cairo_translate(cr, (pixels - source.width() * k) / 2, (pixels - source.height() * k) / 2);
    cairo_scale(cr, k, k);
    cairo_set_source_surface(cr, source.surface(), 0, 0);
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
    cairo_paint(cr);
    cairo_destroy(cr);
    cairo_surface_mark_dirty(tile.surface());
    return tile;
}

Bitmap find(const std::shared_ptr<const platform::Picture>& picture, int tile, double scale) {
    if (!picture) return {};
    auto& k = kept();
    std::lock_guard guard(k.lock);
    for (auto it = k.entries.begin(); it != k.entries.end(); ++it)
        if (it->key == picture.get() && it->tile == tile && it->scale == scale && it->picture.lock() == picture) {
            k.entries.splice(k.entries.begin(), k.entries, it);
            return it->bitmap;
        }
    Bitmap made = tile > 0 ? scaledTile(*picture, tile, scale) : Bitmap::fromPicture(*picture, scale);
    const size_t bytes = size_t(std::max(0, made.width())) * size_t(std::max(0, made.height())) * 4;
    k.entries.push_front({picture.get(), picture, tile, scale, made, bytes});
    k.bytes += bytes;
    k.trim();
    return made;
}

}  // namespace

Bitmap PictureBitmaps::bitmap(const std::shared_ptr<const platform::Picture>& picture, double scale) {
    return find(picture, 0, scale);
}

Bitmap PictureBitmaps::tile(const std::shared_ptr<const platform::Picture>& picture, int pixels, double scale) {
    // At least 1, as 0 would ask find for the whole picture.
    return find(picture, std::max(1, pixels), scale);
}

size_t PictureBitmaps::bytes() {
    std::lock_guard guard(kept().lock);
    return kept().bytes;
}

size_t PictureBitmaps::count() {
    std::lock_guard guard(kept().lock);
    return kept().entries.size();
}

void PictureBitmaps::release() {
    auto& k = kept();
    std::lock_guard guard(k.lock);
    k.entries.clear();
    k.bytes = 0;
}

}  // namespace pelko::ui
