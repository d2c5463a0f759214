// The freedesktop icon-theme lookup: a name as desktop entries give it becomes a
// file by the theme's index (its folders by size, scale and kind), then the themes it inherits,
// then "hicolor", then the loose pictures in the pixmaps folders. Only PNG and SVG count (the
// kit draws no XPM). An absolute name is a file of its own.
#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/key_file.h"

namespace pelko::platform {

// One theme's index.theme: its name's parents and its folders.
struct IconThemeIndex {
    enum class Kind { fixed, scalable, threshold };
    struct Folder {
        std::string path;  // below the theme's folder, "48x48/apps"
        int size = 0, scale = 1, minSize = 0, maxSize = 0, threshold = 2;
        Kind kind = Kind::threshold;
        bool matches(int size, int scale) const;
        int distance(int size, int scale) const;
    };
    std::vector<std::string> inherits;
    std::vector<Folder> folders;

    static IconThemeIndex from(const KeyFile& file);
};

class IconTheme {
public:
    // ~/.icons, $XDG_DATA_HOME/icons and each $XDG_DATA_DIRS/icons, in that order. Without a
    // name only hicolor and the pixmaps are looked in.
    static std::vector<std::filesystem::path> standardBases();
    // Each $XDG_DATA_DIRS/pixmaps.
    static std::vector<std::filesystem::path> standardPixmaps();

    explicit IconTheme(std::string name = {}, std::vector<std::filesystem::path> bases = standardBases(),
                       std::vector<std::filesystem::path> pixmaps = standardPixmaps());

    const std::string& name() const { return name_; }
    void setName(std::string name) { name_ = std::move(name); }

    // The file that draws the icon at `size` pixels (at `scale`), or none.
    std::optional<std::filesystem::path> lookup(const std::string& icon, int size, int scale = 1);

private:
    const IconThemeIndex* index(const std::string& theme);
    std::optional<std::filesystem::path> inTheme(const std::string& theme, const std::string& icon, int size, int scale,
                                                 std::vector<std::string>& seen);

    std::string name_;
    std::vector<std::filesystem::path> bases_, pixmaps_;
    std::map<std::string, std::optional<IconThemeIndex>> indexes_;
};

}  // namespace pelko::platform
