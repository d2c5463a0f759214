// A file's type by its name, from the shared MIME database's glob lists (the "globs2" file of
// each data folder's mime/ folder), and the names the desktop draws a type with (its icons
// and generic-icons lists, then the type's own name with "-" for "/"). Contents are never
// read: the name decides, as file managers do for icons.
#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace pelko::platform {

class MimeTypes {
public:
    struct Glob {
        int weight = 50;
        std::string type;
        std::string pattern;
        bool caseSensitive = false;
        bool operator==(const Glob&) const = default;
    };
    // "weight:type:glob[:flags]" lines; comments, blank and malformed lines are skipped.
    static std::vector<Glob> parseGlobs(std::string_view text);
    // "type:icon" lines.
    static std::map<std::string, std::string> parseIcons(std::string_view text);

    MimeTypes() = default;
    // Reads $XDG_DATA_HOME/mime and each $XDG_DATA_DIRS/mime, the earlier folders first.
    static MimeTypes standard();
    void add(std::vector<Glob> globs, std::map<std::string, std::string> icons,
             std::map<std::string, std::string> generic);

    // "inode/directory" for a folder; the best glob's type for a name; else
    // "application/octet-stream".
    std::string typeOf(const std::filesystem::path& file) const;
    std::string typeOfName(const std::string& name) const;
    // The icon names to try, best first.
    std::vector<std::string> iconNames(const std::string& type) const;

private:
    std::vector<Glob> globs_;
    std::map<std::string, std::string> icons_, generic_;
};

}  // namespace pelko::platform
