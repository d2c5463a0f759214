/*
 * Finds a file's media type from its name and the icon names to try for that type. The standard
 * table is read from the user's data folder first and then the system's, each adding its globs and
 * icon maps to what is already there. Where two folders disagree on equal terms, the earlier one
 * wins, so the order of the add() calls matters. Malformed lines are skipped and the rest of the
 * text is still used.
 */
#include "platform/mime_types.h"

#include <fnmatch.h>

#include <algorithm>
#include <cctype>
#include <charconv>

#include "platform/files.h"
#include "platform/paths.h"

namespace pelko::platform {

namespace {

// The views point into `text`, which must outlive them. Empty lines and those starting with '#'
// are left out, and a carriage return at the end is cut.
std::vector<std::string_view> lines(std::string_view text) {
    std::vector<std::string_view> out;
    size_t start = 0;
    // `start` may equal the size, which gives one empty last line that is dropped; end + 1 then
    // passes the size and ends the loop.
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (!line.empty() && line.front() != '#') out.push_back(line);
        start = end + 1;
    }
    return out;
}

std::string lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return s;
}

// A type names a media type and a subtype, nothing else.
bool plausibleType(std::string_view type) {
    const size_t slash = type.find('/');
    return slash != std::string_view::npos && slash > 0 && slash + 1 < type.size() &&
           type.find('/', slash + 1) == std::string_view::npos;
}

}  // namespace

// A line reads weight:type:pattern, with optional flags after it. "50:text/x-c++src:*.C:cs" gives
// weight 50 and the pattern "*.C" with its case kept; without "cs" the pattern would be stored as
// "*.c".
std::vector<MimeTypes::Glob> MimeTypes::parseGlobs(std::string_view text) {
    std::vector<Glob> globs;
    for (auto line : lines(text)) {
        const size_t first = line.find(':');
        if (first == std::string_view::npos) continue;
        const size_t second = line.find(':', first + 1);
        if (second == std::string_view::npos) continue;
        Glob g;
        auto weight = line.substr(0, first);
        auto [end, error] = std::from_chars(weight.data(), weight.data() + weight.size(), g.weight);
        // The number must fill the whole field and lie from 0 to 100, so "50a" is skipped.
        if (error != std::errc() || end != weight.data() + weight.size() || g.weight < 0 || g.weight > 100) continue;
        g.type = std::string(line.substr(first + 1, second - first - 1));
        std::string_view rest = line.substr(second + 1);
        // Flags and a language may follow; a pattern holds no ':' in practice.
        const size_t flags = rest.find(':');
        if (flags != std::string_view::npos) {
            g.caseSensitive = rest.substr(flags + 1).find("cs") != std::string_view::npos;
            rest = rest.substr(0, flags);
        }
        g.pattern = std::string(rest);
        if (!plausibleType(g.type) || g.pattern.empty()) continue;
        if (!g.caseSensitive) g.pattern = lower(g.pattern);
        globs.push_back(std::move(g));
    }
    return globs;
}

std::map<std::string, std::string> MimeTypes::parseIcons(std::string_view text) {
    std::map<std::string, std::string> icons;
    for (auto line : lines(text)) {
        const size_t colon = line.find(':');
        if (colon == std::string_view::npos || colon + 1 >= line.size()) continue;
        std::string type(line.substr(0, colon)), icon(line.substr(colon + 1));
        // An icon name is looked up in the theme's folders: no path of its own.
        if (!plausibleType(type) || icon.find('/') != std::string::npos || icon.front() == '.') continue;
        // emplace keeps the first icon given for a type; later lines for it change nothing.
        icons.emplace(std::move(type), std::move(icon));
    }
    return icons;
}

MimeTypes MimeTypes::standard() {
    MimeTypes types;
    std::vector<std::filesystem::path> folders{paths::dataHome()};
    for (const auto& d : paths::dataDirs()) folders.push_back(d);
    for (const auto& base : folders) {
        const auto mime = base / "mime";
        auto globs = readFile(mime / "globs2");
        // A folder without globs2 is passed over entirely, its icon files included.
        if (!globs) continue;
        types.add(parseGlobs(*globs), parseIcons(readFile(mime / "icons").value_or("")),  // not a symbol
                  parseIcons(readFile(mime / "generic-icons").value_or("")));
    }
    return types;
}

void MimeTypes::add(std::vector<Glob> globs, std::map<std::string, std::string> icons,
                    std::map<std::string, std::string> generic) {
    for (auto& g : globs) globs_.push_back(std::move(g));
    // merge leaves existing keys alone, so an icon from an earlier folder is kept.
    icons_.merge(icons);
    generic_.merge(generic);
}

std::string MimeTypes::typeOf(const std::filesystem::path& file) const {
    std::error_code ec;
    // With the error code a missing or unreadable path does not throw; it counts as no directory
    // and is judged by its name alone.
    if (std::filesystem::is_directory(file, ec)) return "inode/directory";
    return typeOfName(file.filename().string());
}

std::string MimeTypes::typeOfName(const std::string& name) const {
    // Patterns that ignore case were lowered when parsed, so they are matched against the lowered
    // name and the others against the name as written.
    const std::string folded = lower(name);
    const Glob* best = nullptr;
    for (const auto& g : globs_) {
        const std::string& subject = g.caseSensitive ? name : folded;
        // FNM_PERIOD lets a leading dot match only a literal dot, so a file called ".txt" does not
        // match "*.txt". At equal weight "*.tar.gz" beats "*.gz" for "a.tar.gz", and on a full tie
        // the glob added first stays.
        if (fnmatch(g.pattern.c_str(), subject.c_str(), FNM_PERIOD) != 0) continue;
        // The heavier glob wins, then the longer (more particular) pattern.
        if (!best || g.weight > best->weight || (g.weight == best->weight && g.pattern.size() > best->pattern.size()))
            best = &g;
    }
    return best ? best->type : "application/octet-stream";
}

// Names run from particular to general: the type's own icon, the type with a dash, its generic
// icon, then the fallbacks. With no icons listed, "image/png" gives "image-png", "image-x-generic"
// and "text-x-generic".
std::vector<std::string> MimeTypes::iconNames(const std::string& type) const {
    std::vector<std::string> names;
    if (type == "inode/directory") return {"folder"};  // not a symbol
    if (auto it = icons_.find(type); it != icons_.end()) names.push_back(it->second);
    std::string dashed = type;
    std::replace(dashed.begin(), dashed.end(), '/', '-');
    names.push_back(dashed);
    if (auto it = generic_.find(type); it != generic_.end()) names.push_back(it->second);
    const std::string media = type.substr(0, type.find('/'));
    // For a text type both fallbacks are the same name, and the generic icon may equal one too;
    // the search keeps it from being listed twice.
    for (std::string fallback : {media + "-x-generic", std::string("text-x-generic")})
        if (std::find(names.begin(), names.end(), fallback) == names.end()) names.push_back(std::move(fallback));
    return names;
}

}  // namespace pelko::platform
