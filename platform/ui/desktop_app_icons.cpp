#include "platform/ui/desktop_app_icons.h"

#include <cairo.h>
#include <librsvg/rsvg.h>

#include <set>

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
    instances().erase(this);
}

void DesktopAppIcons::releaseAll() {
    for (DesktopAppIcons* icons : instances()) icons->cache_.clear();
}

std::optional<Bitmap> DesktopAppIcons::icon(const std::string& desktopId, int pixels) {
    auto key = std::pair{desktopId, pixels};
    if (auto it = cache_.find(key); it != cache_.end()) return it->second;
    std::optional<Bitmap> found;
    if (auto entry = entries_.find(desktopId); entry && !entry->icon.empty())
        if (auto file = theme_.lookup(entry->icon, pixels)) found = read(*file, pixels);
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
    if (ec || bytes > largestIcon || pixels <= 0 || pixels > 1024) return std::nullopt;
    if (file.extension() == ".png") {
        auto picture = Bitmap::readPNG(file);
        if (!picture || picture->isNull() || picture->width() <= 0) return std::nullopt;
        return picture;
    }
    if (file.extension() != ".svg") return std::nullopt;
    GError* error = nullptr;
    RsvgHandle* handle = rsvg_handle_new_from_file(file.c_str(), &error);
    if (!handle) {
        if (error) g_error_free(error);
        return std::nullopt;
    }
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, pixels, pixels);
    cairo_t* cr = cairo_create(surface);
    RsvgRectangle viewport{0, 0, double(pixels), double(pixels)};
    bool drawn = rsvg_handle_render_document(handle, cr, &viewport, &error);
    cairo_destroy(cr);
    g_object_unref(handle);
    if (error) g_error_free(error);
    if (!drawn) {
        cairo_surface_destroy(surface);
        return std::nullopt;
    }
    return Bitmap::adopt(surface);
}

}  // namespace pelko::ui
