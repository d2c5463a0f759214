// The Linux form of the application icons: a desktop id's entry names its icon (a name in the
// icon theme or a file of its own), the theme finds the file, and it is read at the size asked
// for: a PNG as it is (views scale it), an SVG drawn at that size (by the plain reader when it
// takes the file, else by librsvg loaded then). Answers, misses too, are kept by id and size
// until the theme changes.
#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <utility>

#include "platform/app_icons.h"
#include "platform/desktop_entry.h"
#include "platform/icon_theme.h"
#include "platform/ui/bitmap.h"

namespace pelko::ui {

class DesktopAppIcons final : public platform::AppIcons {
public:
    // The size of the pictures that icon(app) gives.
    static constexpr int picturePixels = 128;

    // At most this many icons are kept; past it they are looked up anew.
    static constexpr size_t maxKept = 256;

    DesktopAppIcons(platform::DesktopEntries& entries, platform::IconTheme& theme);
    ~DesktopAppIcons() override;
    DesktopAppIcons(const DesktopAppIcons&) = delete;
    DesktopAppIcons& operator=(const DesktopAppIcons&) = delete;

    // The icon `size` points large at `scale` pixels a point (the theme's folders of that scale
    // first: "64x64@2").
    std::optional<Bitmap> icon(const std::string& desktopId, int size, double scale = 1);
    std::shared_ptr<const platform::Picture> icon(const platform::RunningApp& app) override;
    // The theme changed: look everything up again.
    void setThemeName(std::string name);
    // How many icons it keeps.
    size_t kept() const { return cache_.size(); }
    // Every instance lets its icons go (with the kit's other caches: ViewHost::releaseSharedCaches).
    static void releaseAll();

    // A PNG or SVG file as a square picture of about `pixels`; none when it does not read.
    static std::optional<Bitmap> read(const std::filesystem::path& file, int pixels);

private:
    platform::DesktopEntries& entries_;
    platform::IconTheme& theme_;
    std::map<std::tuple<std::string, int, double>, std::optional<Bitmap>> cache_;
};

}  // namespace pelko::ui
