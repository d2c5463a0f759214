#include "platform/ui/symbols.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <set>
#include <tuple>
#include <vector>

#include "platform/system_log.h"
#include "platform/ui/color.h"
#include "platform/ui/loaded_svg_renderer.h"
#include "platform/ui/svg_icon.h"

namespace pelko::ui {

namespace {

const char* const kIconFolder = "/usr/share/bootstrap-icons/svg/";

// Platform name → icon file, sorted by platform name.
const std::vector<std::pair<std::string_view, std::string_view>> kTable = {
    {"airplane", "airplane-fill"},
    {"airplay.audio", "broadcast-pin"},
    {"airplayaudio", "broadcast-pin"},
    {"airpods", "earbuds"},
    {"airpodsmax", "headphones"},
    {"airpodspro", "earbuds"},
    {"alarm.fill", "alarm-fill"},
    {"apple.logo", "apple"},
    {"appletv.fill", "tv-fill"},
    {"arrow.down", "arrow-down"},
    {"arrow.down.circle.fill", "arrow-down-circle-fill"},
    {"arrow.up", "arrow-up"},
    {"arrow.up.left.and.arrow.down.right", "arrows-angle-expand"},
    {"arrow.uturn.backward", "arrow-counterclockwise"},
    {"arrowtriangle.up.fill", "caret-up-fill"},
    {"backward.fill", "skip-backward-fill"},
    {"battery", "battery"},
    {"battery.0percent", "battery"},
    {"battery.100percent", "battery-full"},
    {"battery.100percent.bolt", "battery-charging"},
    {"battery.25percent", "battery-half"},
    {"battery.50percent", "battery-half"},
    {"battery.75percent", "battery-full"},
    {"beats.headphones", "headphones"},
    {"bolt", "lightning-charge"},
    {"bolt.fill", "lightning-charge-fill"},
    {"bolt.horizontal.fill", "lightning-fill"},
    {"calendar", "calendar3"},
    {"calendar.badge.exclamationmark", "calendar-x"},
    {"camera.viewfinder", "camera"},
    {"capsule.fill", "capsule"},
    {"capsule.portrait.tophalf.filled", "capsule-pill"},
    {"checklist", "list-check"},
    {"checkmark", "check-lg"},
    {"checkmark.circle", "check-circle"},
    {"checkmark.circle.fill", "check-circle-fill"},
    {"chevron.down", "chevron-down"},
    {"chevron.left", "chevron-left"},
    {"chevron.left.forwardslash.chevron.right", "code-slash"},
    {"chevron.right", "chevron-right"},
    {"chevron.up", "chevron-up"},
    {"chevron.up.chevron.down", "chevron-expand"},
    {"circle", "circle"},
    {"clock.fill", "clock-fill"},
    {"cloud", "cloud"},
    {"cloud.bolt.rain.fill", "cloud-lightning-rain-fill"},
    {"cloud.fill", "cloud-fill"},
    {"cloud.fog.fill", "cloud-fog2-fill"},
    {"cloud.heavyrain.fill", "cloud-rain-heavy-fill"},
    {"cloud.moon.fill", "cloud-moon-fill"},
    {"cloud.rain.fill", "cloud-rain-fill"},
    {"cloud.sleet.fill", "cloud-sleet-fill"},
    {"cloud.snow.fill", "cloud-snow-fill"},
    {"cloud.sun.fill", "cloud-sun-fill"},
    {"cloud.sun.rain.fill", "cloud-drizzle-fill"},
    {"cup.and.saucer", "cup-hot"},
    {"cup.and.saucer.fill", "cup-hot-fill"},
    {"cursorarrow", "cursor-fill"},
    {"doc.fill", "file-earmark-fill"},
    {"doc.on.clipboard", "clipboard"},
    {"doc.on.clipboard.fill", "clipboard-fill"},
    {"doc.on.doc", "files"},
    {"doc.on.doc.fill", "files"},
    {"doc.text.fill", "file-earmark-text-fill"},
    {"doc.zipper", "file-earmark-zip"},
    {"eject.fill", "eject-fill"},
    {"envelope.fill", "envelope-fill"},
    {"externaldrive", "hdd"},
    {"externaldrive.fill", "hdd-fill"},
    {"eyedropper", "eyedropper"},
    {"figure.walk", "person-fill"},
    {"folder.fill", "folder-fill"},
    {"forward.fill", "skip-forward-fill"},
    {"gauge.with.dots.needle.50percent", "speedometer2"},
    {"gearshape", "gear"},
    {"gearshape.fill", "gear-fill"},
    {"gift.fill", "gift-fill"},
    {"hand.raised.fill", "hand-index-thumb-fill"},
    {"hand.wave.fill", "hand-thumbs-up-fill"},
    {"hare.fill", "speedometer"},
    {"headphones", "headphones"},
    {"hifispeaker.2.fill", "speaker-fill"},
    {"hifispeaker.fill", "speaker-fill"},
    {"homepod.fill", "speaker-fill"},
    {"homepodmini.fill", "speaker-fill"},
    {"hourglass", "hourglass-split"},
    {"icloud.and.arrow.up.fill", "cloud-arrow-up-fill"},
    {"info.circle.fill", "info-circle-fill"},
    {"internaldrive", "device-hdd"},
    {"keyboard", "keyboard"},
    {"keyboard.fill", "keyboard-fill"},
    {"laptopcomputer", "laptop"},
    {"link", "link-45deg"},
    {"lock.display", "display"},
    {"lock.shield", "shield-lock"},
    {"magicmouse.fill", "mouse-fill"},
    {"magnifyingglass", "search"},
    {"mappin.and.ellipse", "geo-alt"},
    {"mic.fill", "mic-fill"},
    {"mic.slash.fill", "mic-mute-fill"},
    {"minus", "dash-lg"},
    {"minus.circle", "dash-circle"},
    {"moon.fill", "moon-fill"},
    {"moon.stars.fill", "moon-stars-fill"},
    {"music.note", "music-note-beamed"},
    {"opticaldiscdrive.fill", "disc-fill"},
    {"pause.fill", "pause-fill"},
    {"person.crop.square", "person-square"},
    {"person.fill", "person-fill"},
    {"photo.fill", "image-fill"},
    {"play.fill", "play-fill"},
    {"plus", "plus-lg"},
    {"plus.circle.fill", "plus-circle-fill"},
    {"plus.forwardslash.minus", "plus-slash-minus"},
    {"powerplug", "plug"},
    {"rectangle.and.hand.point.up.left.fill", "hand-index-fill"},
    {"rectangle.topthird.inset.filled", "window-fullscreen"},
    {"safari.fill", "compass-fill"},
    {"sparkle", "stars"},
    {"sparkle.magnifyingglass", "search"},
    {"sparkles", "stars"},
    {"speaker.fill", "volume-off-fill"},
    {"speaker.slash.fill", "volume-mute-fill"},
    {"speaker.wave.1.fill", "volume-down-fill"},
    {"speaker.wave.2.fill", "volume-up-fill"},
    {"speaker.wave.3.fill", "volume-up-fill"},
    {"square.2.layers.3d.fill", "layers-fill"},
    {"square.and.pencil", "pencil-square"},
    {"square.grid.2x2", "grid"},
    {"square.grid.2x2.fill", "grid-fill"},
    {"stopwatch", "stopwatch"},
    {"sun.horizon.fill", "sunset-fill"},
    {"sun.max.fill", "sun-fill"},
    {"sun.min.fill", "brightness-low-fill"},
    {"sunrise.fill", "sunrise-fill"},
    {"switch.2", "toggles"},
    {"target", "bullseye"},
    {"text.alignleft", "text-left"},
    {"text.badge.checkmark", "card-checklist"},
    {"text.viewfinder", "textarea-t"},
    {"timer", "stopwatch"},
    {"tortoise.fill", "hourglass-bottom"},
    {"trackpad", "square"},
    {"trash", "trash"},
    {"tray.and.arrow.down.fill", "inbox-fill"},
    {"tray.full.fill", "inboxes-fill"},
    {"tv", "tv"},
    {"video.fill", "camera-video-fill"},
    {"video.slash.fill", "camera-video-off-fill"},
    {"wand.and.stars", "magic"},
    {"wifi", "wifi"},
    {"wind", "wind"},
    {"xmark.circle.fill", "x-circle-fill"},
};

// Extra thickness, as a fraction of the point size, that a weight adds to the glyph.
double thickening(FontWeight w) {
    switch (w) {
        case FontWeight::ultraLight:
        case FontWeight::thin:
        case FontWeight::light:
        case FontWeight::regular:
            return 0;
        case FontWeight::medium:
            return 0.005;
        case FontWeight::semibold:
            return 0.01;
        case FontWeight::bold:
            return 0.016;
        case FontWeight::heavy:
            return 0.022;
        case FontWeight::black:
            return 0.03;
    }
    return 0;
}

// An icon file: read by the plain reader, or (when it declines) drawn by librsvg from the file.
struct Glyph {
    std::optional<SvgIcon> icon;
    std::string path;
};

// The glyph as an alpha mask, `side` pixels square with the glyph in the middle `px` of it.
cairo_surface_t* drawGlyph(const Glyph& g, int px, int pad) {
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_A8, px + 2 * pad, px + 2 * pad);
    cairo_t* cr = cairo_create(surface);
    const Rect viewport(pad, pad, px, px);
    std::string error;
    if (g.icon)
        g.icon->draw(cr, viewport);
    else
        drawSvgFile(cr, g.path, viewport, error);
    cairo_destroy(cr);
    cairo_surface_flush(surface);
    return surface;
}

// Thickens by stamping the glyph around a small circle of radius r pixels.
cairo_surface_t* thicken(cairo_surface_t* plain, double r) {
    cairo_surface_t* out = cairo_image_surface_create(CAIRO_FORMAT_A8, cairo_image_surface_get_width(plain),
                                                      cairo_image_surface_get_height(plain));
    cairo_t* c2 = cairo_create(out);
    cairo_set_source_rgba(c2, 0, 0, 0, 1);
    const int steps = 12;
    for (int i = 0; i < steps; ++i) {
        double a = 2 * M_PI * i / steps;
        cairo_mask_surface(c2, plain, r * std::cos(a), r * std::sin(a));
    }
    cairo_mask_surface(c2, plain, 0, 0);
    cairo_destroy(c2);
    cairo_surface_flush(out);
    return out;
}

// Stamping closes the narrow openings inside a filled glyph (the hands of a clock, the letter
// in a disc, the rings of a target). The openings of the plain glyph (drawn `fine` times as
// fine as the heavier one) that the border cannot reach through open pixels and that the
// heavier glyph closes for the most part: a mask of their pixels. A wide opening (the face of
// a stopwatch) is left to the heavier glyph. With a `reach`, so are the narrow cuts that run in
// from the border (the gap between a clipboard's clip and its board, an envelope's flap): the
// open pixels with ink on both sides within `reach` fine pixels, across or along.
std::vector<uint8_t> closedOpenings(cairo_surface_t* plain, cairo_surface_t* heavy, int fine, int reach) {
    const int w = cairo_image_surface_get_width(plain), h = cairo_image_surface_get_height(plain);
    const int stride = cairo_image_surface_get_stride(plain), heavyStride = cairo_image_surface_get_stride(heavy);
    const unsigned char* thin = cairo_image_surface_get_data(plain);
    const unsigned char* thick = cairo_image_surface_get_data(heavy);
    auto open = [&](int x, int y) { return thin[size_t(y) * stride + x] < 128; };
    auto ink = [&](int x, int y) { return x >= 0 && y >= 0 && x < w && y < h && !open(x, y); };
    // Ink within reach on both sides of the pixel, across or along (a slanted cut is crossed
    // either way; an inner corner, which a diagonal would find, is not).
    auto between = [&](int x, int y) {
        for (auto [dx, dy] : {std::pair{1, 0}, {0, 1}}) {
            bool before = false, after = false;
            for (int k = 1; k <= reach && !(before && after); ++k) {
                before = before || ink(x - k * dx, y - k * dy);
                after = after || ink(x + k * dx, y + k * dy);
            }
            if (before && after) return true;
        }
        return false;
    };
    // 0: not yet reached; 1: reached from the border; 2 and up: an opening.
    std::vector<int> region(size_t(w) * h, 0);
    std::vector<uint8_t> closed(size_t(w) * h, 0);
    std::vector<std::pair<int, int>> todo, members;
    auto fill = [&](int x0, int y0, int mark, const auto& joins) {
        members.clear();
        todo.assign(1, {x0, y0});
        region[size_t(y0) * w + x0] = mark;
        while (!todo.empty()) {
            auto [x, y] = todo.back();
            todo.pop_back();
            members.emplace_back(x, y);
            for (auto [nx, ny] : {std::pair{x + 1, y}, {x - 1, y}, {x, y + 1}, {x, y - 1}}) {
                if (nx < 0 || ny < 0 || nx >= w || ny >= h || region[size_t(ny) * w + nx] || !joins(nx, ny)) continue;
                region[size_t(ny) * w + nx] = mark;
                todo.emplace_back(nx, ny);
            }
        }
    };
    // An opening the heavier glyph closes for the most part goes into the mask.
    auto judge = [&] {
        std::set<std::pair<int, int>> covered;
        for (auto [mx, my] : members) covered.emplace(mx / fine, my / fine);
        size_t stillOpen = 0;
        for (auto [cx, cy] : covered) stillOpen += thick[size_t(cy) * heavyStride + cx] < 128;
        if (2 * stillOpen >= covered.size()) return;
        for (auto [mx, my] : members) closed[size_t(my) * w + mx] = 1;
    };
    // The cuts first: what lies between ink is theirs, the rest of the outside the border's.
    std::vector<uint8_t> cut(size_t(w) * h, 0);
    if (reach > 0)
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) cut[size_t(y) * w + x] = open(x, y) && between(x, y);
    auto isCut = [&](int x, int y) { return cut[size_t(y) * w + x] != 0; };
    auto outside = [&](int x, int y) { return open(x, y) && !isCut(x, y); };
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if ((x == 0 || y == 0 || x == w - 1 || y == h - 1) && outside(x, y) && !region[size_t(y) * w + x])
                fill(x, y, 1, outside);
    int mark = 2;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            if (!open(x, y) || region[size_t(y) * w + x]) continue;
            fill(x, y, mark++, open);
            judge();
        }
    return closed;
}

// A heavier glyph that keeps the openings the plain one has. They are found on a drawing four
// times as fine, so that a cut-out a pixel wide (or less) is still seen; each pixel of the
// heavier glyph then takes the plain one's value in the share of it that such an opening covers.
// `coarse` (fewer than two pixels a point): the cuts from the border count too, as a pixel of
// stamping closes them there where at twice the scale it leaves them open.
cairo_surface_t* heavierGlyph(const Glyph& h, int px, int pad, double r, bool coarse) {
    constexpr int fine = 4;
    cairo_surface_t* plain = drawGlyph(h, px, pad);
    cairo_surface_t* out = thicken(plain, r);
    cairo_surface_t* finePlain = drawGlyph(h, px * fine, pad * fine);
    const std::vector<uint8_t> closed = closedOpenings(finePlain, out, fine, coarse ? 2 * fine : 0);
    cairo_surface_destroy(finePlain);
    const int side = cairo_image_surface_get_width(out), fineSide = side * fine;
    const int stride = cairo_image_surface_get_stride(out);
    const unsigned char* thin = cairo_image_surface_get_data(plain);
    unsigned char* thick = cairo_image_surface_get_data(out);
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) {
            int share = 0;
            for (int fy = 0; fy < fine; ++fy)
                for (int fx = 0; fx < fine; ++fx) share += closed[size_t(y * fine + fy) * fineSide + x * fine + fx];
            if (!share) continue;
            unsigned char& v = thick[size_t(y) * stride + x];
            const int t = thin[size_t(y) * stride + x];
            v = static_cast<unsigned char>((v * (fine * fine - share) + t * share + fine * fine / 2) / (fine * fine));
        }
    cairo_surface_destroy(plain);
    cairo_surface_mark_dirty(out);
    return out;
}

struct GlyphCache {
    std::mutex lock;
    std::map<std::string, std::optional<Glyph>, std::less<>> glyphs;
    std::map<std::tuple<std::string, int, int>, cairo_surface_t*> rasters;
    std::set<std::string, std::less<>> reported;

    ~GlyphCache() {
        for (auto& [k, s] : rasters)
            if (s) cairo_surface_destroy(s);
    }

    const Glyph* glyph(std::string_view file) {
        auto it = glyphs.find(file);
        if (it != glyphs.end()) return it->second ? &*it->second : nullptr;
        std::string path = std::string(kIconFolder) + std::string(file) + ".svg";
        std::optional<Glyph> found;
        std::ifstream in(path, std::ios::binary);
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (!in.bad() && !text.empty()) {
            std::string declined;
            found = Glyph{SvgIcon::parse(text, declined), path};
            // Said once a file: the cache keeps the answer until it is let go.
            if (!found->icon && reported.insert(path).second)
                platform::platformNotice("ui: the icon " + path + " is drawn by librsvg: " + declined);
        } else {
            platform::platformNotice("ui: cannot read the icon " + path);
        }
        auto& kept = glyphs.emplace(std::string(file), std::move(found)).first->second;
        return kept ? &*kept : nullptr;
    }

    static constexpr size_t maxRasters = 400;
    size_t rasterBytes = 0;

    void release() {
        for (auto& [k, s] : rasters)
            if (s) cairo_surface_destroy(s);
        rasters.clear();
        rasterBytes = 0;
        glyphs.clear();
    }

    // The glyph as an alpha mask of px × px pixels; `coarse` on a screen of fewer than two
    // pixels a point.
    cairo_surface_t* raster(std::string_view file, int px, FontWeight weight, bool coarse) {
        const double r = thickening(weight) * px;
        coarse = coarse && r > 0;
        auto key = std::make_tuple(std::string(file), px, int(weight) * 2 + coarse);
        auto it = rasters.find(key);
        if (it != rasters.end()) return it->second;
        // A symbol that scales in an animation is drawn at many sizes: start again past the bound.
        if (rasters.size() >= maxRasters) {
            for (auto& [k, s] : rasters)
                if (s) cairo_surface_destroy(s);
            rasters.clear();
            rasterBytes = 0;
        }
        cairo_surface_t* out = nullptr;
        if (const Glyph* h = glyph(file)) {
            const int pad = int(std::ceil(r)) + 1;
            out = r > 0 ? heavierGlyph(*h, px, pad, r, coarse) : drawGlyph(*h, px, pad);
            cairo_surface_mark_dirty(out);
        }
        if (out)
            rasterBytes += size_t(cairo_image_surface_get_stride(out)) * size_t(cairo_image_surface_get_height(out));
        rasters.emplace(key, out);
        return out;
    }
};

GlyphCache& cache() {
    static GlyphCache c;
    return c;
}

}  // namespace

const std::vector<std::pair<std::string_view, std::string_view>>& symbolTable() {
    return kTable;
}

std::optional<std::string_view> symbolGlyph(std::string_view name) {
    auto it = std::lower_bound(kTable.begin(), kTable.end(), name,
                               [](const auto& entry, std::string_view n) { return entry.first < n; });
    if (it == kTable.end() || it->first != name) return std::nullopt;
    return it->second;
}

bool symbolExists(std::string_view name) {
    auto glyph = symbolGlyph(name);
    if (!glyph) return false;
    std::error_code error;
    return std::filesystem::is_regular_file(std::string(kIconFolder) + std::string(*glyph) + ".svg", error);
}

std::optional<RGBA> symbolMulticolor(std::string_view name) {
    if (name.rfind("sun.", 0) == 0 || name == "sunrise.fill" || name.rfind("bolt", 0) == 0)
        return RGBA{1, 0.84, 0.04, 1};
    return std::nullopt;
}

size_t symbolCacheBytes() {
    auto& c = cache();
    std::lock_guard guard(c.lock);
    return c.rasterBytes;
}

void releaseSymbolCache() {
    auto& c = cache();
    std::lock_guard guard(c.lock);
    c.release();
}

void drawSymbol(cairo_t* cr, std::string_view name, const Rect& rect, FontWeight weight, double deviceScale) {
    auto& c = cache();
    std::lock_guard guard(c.lock);
    auto glyph = symbolGlyph(name);
    if (!glyph) {
        if (c.reported.insert(std::string(name)).second)
            platform::platformNotice("ui: no glyph for the symbol \"" + std::string(name) + "\"");
        return;
    }
    double side = std::min(rect.width(), rect.height());
    int px = std::max(1, int(std::lround(side * deviceScale)));
    cairo_surface_t* mask = c.raster(*glyph, px, weight, deviceScale < 2);
    if (!mask) return;
    int pad = (cairo_image_surface_get_width(mask) - px) / 2;
    double x = rect.midX() - side / 2, y = rect.midY() - side / 2, unit = side / px;
    // On a coarse screen, drawn without a scale or turn of its own, the mask lies on whole
    // pixels, as it was made: half a pixel off, a line or an opening a pixel wide would blur
    // into its neighbours.
    cairo_matrix_t m;
    cairo_get_matrix(cr, &m);
    double sx = 1, sy = 1;
    cairo_surface_get_device_scale(cairo_get_target(cr), &sx, &sy);
    const double perPoint = m.xx * sx;
    if (deviceScale < 2 && m.xy == 0 && m.yx == 0 && m.xx == m.yy && sx == sy &&
        std::abs(perPoint * side - px) < 1e-6) {
        x = (std::round((m.xx * x + m.x0) * sx) / sx - m.x0) / m.xx;
        y = (std::round((m.yy * y + m.y0) * sy) / sy - m.y0) / m.yy;
    }
    cairo_save(cr);
    cairo_translate(cr, x, y);
    cairo_scale(cr, unit, unit);
    cairo_mask_surface(cr, mask, -pad, -pad);
    cairo_restore(cr);
}

}  // namespace pelko::ui
