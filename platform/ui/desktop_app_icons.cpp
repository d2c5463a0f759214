/*
 * Turns a desktop id into a bitmap in three steps: the entry gives an icon name, the theme a file,
 * and the reader the pixels. A step that fails leaves an empty answer, which is cached like a
 * found one. Instances register themselves in a shared set for their lifetime, so that one static
 * call can empty all their caches.
 */
#include "platform/ui/desktop_app_icons.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <set>

#include "platform/ui/loaded_svg_renderer.h"
#include "platform/ui/svg_icon.h"

namespace pelko::ui {

namespace {
// Larger files are no icons; reading them would only cost time and memory.
constexpr std::uintmax_t largestIcon = 4 << 20;

// The icons of the main thread's instances.
std::set<DesktopAppIcons*>& instances() {
    static std::set<DesktopAppIcons*> all;
    return all;
}
}  // namespace

DesktopAppIcons::DesktopAppIcons(platform::DesktopEntries& entries, platform::IconTheme& theme)
    : entries_(entries), theme_(theme) {
    instances().insert(this);
}

DesktopAppIcons::~DesktopAppIcons() {
    // Without this, releaseAll would reach into a destroyed instance.
    instances().erase(this);
}

void DesktopAppIcons::releaseAll() {
    for (DesktopAppIcons* icons : instances()) icons->cache_.clear();
}

std::optional<Bitmap> DesktopAppIcons::icon(const std::string& desktopId, int size, double scale) {
    auto key = std::tuple{desktopId, size, scale};
    // A hit may hold an empty optional: a known miss, returned without searching again.
    if (auto it = cache_.find(key); it != cache_.end()) return it->second;
    std::optional<Bitmap> found;
    // Themes draw for whole scales; a fractional one takes the next larger and shrinks it.
    const int themeScale = std::max(1, int(std::ceil(scale - 1e-6)));
    // Size 16 at scale 1.5 asks the theme for scale 2 but draws an SVG at 24 pixels; the small
    // tolerance above keeps a scale a hair over 2 from becoming 3.
    const int pixels = std::max(1, int(std::lround(size * scale)));
    if (auto entry = entries_.find(desktopId); entry && !entry->icon.empty())
        if (auto file = theme_.lookup(entry->icon, size, themeScale)) found = read(*file, pixels);
    // A full cache is emptied whole rather than trimmed, so a new key after 256 leaves just
    // itself.
    if (cache_.size() >= maxKept) cache_.clear();
    cache_.emplace(key, found);
    return found;
}

std::shared_ptr<const platform::Picture> DesktopAppIcons::icon(const platform::RunningApp& app) {
    auto bitmap = icon(app.bundleID, picturePixels);
    if (!bitmap) return nullptr;
    return std::make_shared<const platform::Picture>(bitmap->picture());
}

void DesktopAppIcons::setThemeName(std::string name) {
    theme_.setName(std::move(name));
    cache_.clear();
}

std::optional<Bitmap> DesktopAppIcons::read(const std::filesystem::path& file, int pixels) {
    std::error_code ec;
    auto bytes = std::filesystem::file_size(file, ec);
    // The pixel limit holds for PNGs too, though they are not resized: size 600 at scale 2 makes
    // 1200 and gives none.
    if (ec || bytes > largestIcon || pixels <= 0 || pixels > 1024) return std::nullopt;
    if (file.extension() == ".png") {
        auto picture = Bitmap::readPNG(file);
        if (!picture || picture->isNull() || picture->width() <= 0) return std::nullopt;
        return picture;
    }
    if (file.extension() != ".svg") return std::nullopt;
    std::ifstream in(file, std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad() || text.empty()) return std::nullopt;
    std::string declined;
    auto plain = SvgIcon::parse(text, declined);
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, pixels, pixels);
    cairo_t* cr = cairo_create(surface);
    const Rect viewport(0, 0, pixels, pixels);
    std::string error;
    bool drawn = true;
    if (plain) {
        // The current colour of an icon on its own is black, as librsvg takes it.
        cairo_set_source_rgb(cr, 0, 0, 0);
        plain->draw(cr, viewport);
    } else {
        // Only this path can clear the flag; the plain drawing reports no failure.
        drawn = drawSvgFile(cr, file, viewport, error);
    }
    cairo_destroy(cr);
    if (!drawn) {
        // On failure the surface is released here; otherwise it is handed on to the bitmap.
        cairo_surface_destroy(surface);
        return std::nullopt;
    }
    return Bitmap::adopt(surface);
}

}  // namespace pelko::ui
