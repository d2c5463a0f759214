/*
 * Turns an icon name into the path of a picture by searching theme folders on disk. lookup()
 * drives the search: inTheme() tries one theme and then, recursively, its parents, taking the
 * folder data from index(), which parses an index.theme once and keeps the result for the object's
 * life. Folder::matches() picks the folders made for the size, and Folder::distance() ranks the
 * folders when none of those has the icon.
 */
#include "platform/icon_theme.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <string_view>

#include "platform/paths.h"

namespace pelko::platform {

namespace fs = std::filesystem;

namespace {
constexpr const char* extensions[] = {".png", ".svg"};
constexpr const char* header = "Icon Theme";
// The theme every theme falls back to, and the folder below the data folders that holds them.
constexpr const char* lastTheme = "hicolor";
constexpr const char* themesFolder = "icons/";

// A name with a path separator or a parent step could reach outside the theme's folders.
bool isPlainName(const std::string& name) {
    return !name.empty() && name.find('/') == std::string::npos && name != "." && name != "..";
}
}  // namespace

// True when the folder is meant for this size at exactly this scale. A threshold folder of size 48
// with threshold 2 takes 46 to 50.
bool IconThemeIndex::Folder::matches(int want, int wantScale) const {
    if (scale != wantScale) return false;
    switch (kind) {
        case Kind::fixed:
            return size == want;
        case Kind::scalable:
            return minSize <= want && want <= maxSize;
        case Kind::threshold:
            return size - threshold <= want && want <= size + threshold;
    }
    return false;
}

// Measures in pixels, size times scale, so unlike matches() it can pair different scales: a fixed
// 24 folder at scale 2 is 0 away from 48 at scale 1. A scalable folder up to 256 at scale 1 is 44
// away from 300.
int IconThemeIndex::Folder::distance(int want, int wantScale) const {
    const int w = want * wantScale;
    switch (kind) {
        case Kind::fixed:
            return std::abs(size * scale - w);
        case Kind::scalable:
            if (w < minSize * scale) return minSize * scale - w;
            if (w > maxSize * scale) return w - maxSize * scale;
            return 0;
        case Kind::threshold:
            if (w < (size - threshold) * scale) return (size - threshold) * scale - w;
            if (w > (size + threshold) * scale) return w - (size + threshold) * scale;
            return 0;
    }
    return INT_MAX;
}

IconThemeIndex IconThemeIndex::from(const KeyFile& file) {
    IconThemeIndex index;
    index.inherits = file.list(header, "Inherits", ',');
    auto names = file.list(header, "Directories", ',');
    for (auto& scaled : file.list(header, "ScaledDirectories", ',')) names.push_back(scaled);
    // A listed folder counts only if it has its own group and a size from 1 to 4096. The listed
    // order is kept, since it breaks ties in inTheme().
    for (const auto& name : names) {
        if (!file.hasGroup(name)) continue;
        auto size = file.integer(name, "Size");
        if (!size || *size <= 0 || *size > 4096) continue;
        Folder f;
        f.path = name;
        f.size = *size;
        f.scale = std::clamp(file.integer(name, "Scale").value_or(1), 1, 16);
        f.minSize = file.integer(name, "MinSize").value_or(f.size);
        f.maxSize = file.integer(name, "MaxSize").value_or(f.size);
        f.threshold = file.integer(name, "Threshold").value_or(2);
        auto type = file.string(name, "Type").value_or("Threshold");
        // An unknown type is treated as threshold, the same as a missing one.
        f.kind = type == "Fixed" ? Kind::fixed : type == "Scalable" ? Kind::scalable : Kind::threshold;
        index.folders.push_back(std::move(f));
    }
    return index;
}

std::vector<fs::path> IconTheme::standardBases() {
    std::vector<fs::path> out{paths::home() / ".icons", paths::dataHome() / themesFolder};
    for (const auto& dir : paths::dataDirs()) out.push_back(dir / themesFolder);
    return out;
}

std::vector<fs::path> IconTheme::standardPixmaps() {
    std::vector<fs::path> out;
    for (const auto& dir : paths::dataDirs()) out.push_back(dir / "pixmaps");
    return out;
}

IconTheme::IconTheme(std::string name, std::vector<fs::path> bases, std::vector<fs::path> pixmaps)
    : name_(std::move(name)), bases_(std::move(bases)), pixmaps_(std::move(pixmaps)) {}

// Returns null for a theme without a readable index and remembers that too, so the disk is not
// asked again. The pointer stays valid while the search adds parents, because std::map entries do
// not move.
const IconThemeIndex* IconTheme::index(const std::string& theme) {
    auto it = indexes_.find(theme);
    if (it == indexes_.end()) {
        std::optional<IconThemeIndex> found;
        if (isPlainName(theme))
            for (const auto& base : bases_)
                if (auto file = KeyFile::read(base / theme / "index.theme")) {
                    // The first base with an index decides the folders, while the icon files are
                    // still looked for under all bases.
                    found = IconThemeIndex::from(*file);
                    break;
                }
        it = indexes_.emplace(theme, std::move(found)).first;
    }
    return it->second ? &*it->second : nullptr;
}

std::optional<fs::path> IconTheme::inTheme(const std::string& theme, const std::string& icon, int size, int scale,
                                           std::vector<std::string>& seen) {
    if (std::find(seen.begin(), seen.end(), theme) != seen.end()) return std::nullopt;  // themes that inherit in a ring
    seen.push_back(theme);
    const IconThemeIndex* idx = index(theme);
    if (!idx) return std::nullopt;
    // The folder's file for the icon in the first base that has one (of one kind, when given).
    auto file = [&](const IconThemeIndex::Folder& f, const char* only = nullptr) -> std::optional<fs::path> {
        std::error_code ec;
        for (const auto& base : bases_)
            for (const char* ext : extensions)
                if (!only || std::string_view(ext) == only)
                    if (auto p = base / theme / f.path / (icon + ext); fs::is_regular_file(p, ec)) return p;
        return std::nullopt;
    };
    // A bitmap made for the size comes before a drawing that scales to it: it is what the
    // theme's artist drew for that size, and it is read without the SVG renderer.
    for (const char* only : {".png", static_cast<const char*>(nullptr)})
        for (const auto& f : idx->folders)
            if (f.matches(size, scale))
                if (auto p = file(f, only)) return p;
    // No folder made for the size had the icon, so the nearest one with a file is taken: for 32, a
    // fixed 24 (8 away) beats a fixed 48 (16 away). On equal distance the earlier folder stays.
    std::optional<fs::path> closest;
    int best = INT_MAX;
    for (const auto& f : idx->folders)
        if (int d = f.distance(size, scale); d < best)
            if (auto p = file(f)) {
                closest = p;
                best = d;
            }
    // A nearby size in this theme wins over an exact one in a parent.
    if (closest) return closest;
    for (const auto& parent : idx->inherits)
        if (auto p = inTheme(parent, icon, size, scale, seen)) return p;
    return std::nullopt;
}

std::optional<fs::path> IconTheme::lookup(const std::string& icon, int size, int scale) {
    std::error_code ec;
    // An absolute path is checked by itself, without falling back to the themes.
    if (fs::path(icon).is_absolute()) {
        fs::path p(icon);
        auto ext = p.extension();
        if ((ext == ".png" || ext == ".svg") && fs::is_regular_file(p, ec)) return p;
        return std::nullopt;
    }
    if (!isPlainName(icon)) return std::nullopt;
    // Shared by both searches, so hicolor is not searched again when the theme already inherited
    // it.
    std::vector<std::string> seen;
    if (auto p = inTheme(name_, icon, size, scale, seen)) return p;
    if (auto p = inTheme(lastTheme, icon, size, scale, seen)) return p;
    for (const auto& dir : pixmaps_)
        for (const char* ext : extensions)
            if (auto p = dir / (icon + ext); fs::is_regular_file(p, ec)) return p;
    return std::nullopt;
}

}  // namespace pelko::platform
