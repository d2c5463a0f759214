/*
 * Turns parsed key files into application entries and finds them by desktop id or program name.
 * index() maps ids to paths and rebuilds the map when a folder's modification time changes; both
 * lookups call it before they touch files_. Only the paths and the program-name table derived from
 * them are kept, while entry files are read again for each answer. arguments() works on an entry
 * already read, splitting Exec into words before it fills in field codes. Lookups may rebuild the
 * cache, so they must not run at the same time on one instance.
 */
#include "platform/desktop_entry.h"

#include <algorithm>
#include <cctype>

#include "platform/paths.h"
#include "platform/service_slot.h"

namespace pelko::platform {

namespace fs = std::filesystem;

namespace {

constexpr const char* group = "Desktop Entry";

// Works byte by byte. The unsigned char parameter matters: std::tolower is undefined for negative
// values, which a plain char can hold for non-ASCII text.
std::string lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return s;
}

// An Exec value's arguments: spaces separate them, double quotes group them, and inside quotes
// a backslash takes the next of " ` $ \ literally.
std::optional<std::vector<std::string>> splitCommand(const std::string& exec) {
    std::vector<std::string> out;
    std::string current;
    bool inWord = false, quoted = false;
    for (size_t i = 0; i < exec.size(); ++i) {
        char c = exec[i];
        if (quoted) {
            if (c == '"') {
                quoted = false;
            } else if (c == '\\') {
                if (i + 1 >= exec.size()) return std::nullopt;
                char n = exec[++i];
                if (n != '"' && n != '`' && n != '$' && n != '\\') return std::nullopt;
                current += n;
            } else {
                current += c;
            }
        } else if (c == ' ' || c == '\t' || c == '\n') {
            // The moved-from string has an unspecified value, so clear() is needed before the next
            // word is gathered.
            if (inWord) out.push_back(std::move(current)), current.clear();
            inWord = false;
        } else if (c == '"') {
            // Setting inWord as well makes "" an empty argument instead of nothing. Quotes may
            // also open in mid-word: a"b c"d gives the single word ab cd.
            quoted = inWord = true;
        } else {
            current += c;
            inWord = true;
        }
    }
    if (quoted) return std::nullopt;
    if (inWord) out.push_back(std::move(current));
    return out;
}

}  // namespace

std::optional<DesktopEntry> DesktopEntry::from(const KeyFile& file, std::string id, fs::path path) {
    // A missing Type compares unequal too, so it is refused like Type=Link.
    if (file.string(group, "Type") != "Application") return std::nullopt;
    auto name = file.string(group, "Name");
    if (!name || name->empty()) return std::nullopt;
    DesktopEntry e;
    e.id = std::move(id);
    e.path = std::move(path);
    e.name = *name;
    e.icon = file.string(group, "Icon").value_or("");
    e.exec = file.string(group, "Exec").value_or("");
    e.startupWMClass = file.string(group, "StartupWMClass").value_or("");
    e.terminal = file.boolean(group, "Terminal").value_or(false);
    e.noDisplay = file.boolean(group, "NoDisplay").value_or(false);
    e.hidden = file.boolean(group, "Hidden").value_or(false);
    e.mimeTypes = file.list(group, "MimeType");
    return e;
}

std::optional<std::vector<std::string>> DesktopEntry::arguments() const {
    // Splitting comes before the codes are filled in, so a name or path with spaces put in for %c
    // or %k stays within one argument.
    auto words = splitCommand(exec);
    if (!words || words->empty()) return std::nullopt;
    std::vector<std::string> out;
    for (const auto& word : *words) {
        // A file or address code stands alone and goes: Pelko opens applications, never files.
        static const std::string dropped[] = {"%f", "%F", "%u", "%U", "%d", "%D", "%n", "%N", "%v", "%m"};
        if (std::find(std::begin(dropped), std::end(dropped), word) != std::end(dropped)) continue;
        // %i becomes two arguments, so it is handled only as a whole word. Inside a longer word it
        // reaches the code switch below and makes the whole command none, as does --file=%f.
        if (word == "%i") {
            if (!icon.empty()) out.insert(out.end(), {"--icon", icon});
            continue;
        }
        std::string arg;
        for (size_t i = 0; i < word.size(); ++i) {
            if (word[i] != '%') {
                arg += word[i];
                continue;
            }
            // A lone % at the end of a word has no code to read: "50%" gives none, while "100%%"
            // gives 100%.
            if (i + 1 >= word.size()) return std::nullopt;
            char code = word[++i];
            if (code == '%')
                arg += '%';
            else if (code == 'c')
                arg += name;
            else if (code == 'k')
                arg += path.string();
            else
                return std::nullopt;
        }
        out.push_back(std::move(arg));
    }
    // A command such as "%U" has words but loses them all, so callers that get a value can rely on
    // front() being there.
    if (out.empty()) return std::nullopt;
    return out;
}

// The order is the precedence: index() keeps the first file it meets for an id.
std::vector<fs::path> DesktopEntries::standardFolders() {
    std::vector<fs::path> out{paths::dataHome() / "applications"};
    for (const auto& dir : paths::dataDirs()) out.push_back(dir / "applications");
    return out;
}

DesktopEntries::DesktopEntries(std::vector<fs::path> folders) : folders_(std::move(folders)) {}

void DesktopEntries::index() {
    std::vector<fs::file_time_type> stamps;
    std::error_code ec;
    // With an error code, a folder that is missing gives the minimum time instead of throwing. It
    // therefore compares equal from call to call until the folder appears. Stamps are taken before
    // the scan, so a change made during it shows up as a difference next time.
    for (const auto& f : folders_) stamps.push_back(fs::last_write_time(f, ec));
    if (indexed_ && stamps == stamps_) return;
    stamps_ = std::move(stamps);
    indexed_ = true;
    files_.clear();
    // The table holds ids that must be keys of files_, so it goes whenever files_ is rebuilt;
    // find() makes it again when needed.
    byProgram_.reset();
    for (const auto& folder : folders_) {
        // An entry in a subfolder has the folder in its id: kde/okular.desktop is kde-okular.
        for (auto it = fs::recursive_directory_iterator(folder, fs::directory_options::skip_permission_denied, ec);
             !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
            // Entries directly in the folder have depth 0, so a/b/c/d/x.desktop is still found at
            // depth 4 but folders beside it are not entered. This has to precede the continue
            // below, which is where folders leave the loop body.
            if (it.depth() > 3) it.disable_recursion_pending();
            const fs::path& p = it->path();
            if (p.extension() != ".desktop" || !it->is_regular_file(ec)) continue;
            // Only the last extension goes, so the dots within org.gnome.Lollypop.desktop stay in
            // the id.
            std::string id = p.lexically_relative(folder).replace_extension().string();
            std::replace(id.begin(), id.end(), '/', '-');
            files_.emplace(id, p);  // the first folder that has it holds
        }
        ec.clear();
    }
}

std::optional<DesktopEntry> DesktopEntries::find(const std::string& id) {
    if (id.empty()) return std::nullopt;
    index();
    auto load = [](const std::string& key, const fs::path& file) -> std::optional<DesktopEntry> {
        auto text = KeyFile::read(file);
        return text ? DesktopEntry::from(*text, key, file) : std::nullopt;
    };
    // An exact id ends the search here, even when its file no longer reads as an entry; the
    // program names are not tried then.
    if (auto it = files_.find(id); it != files_.end()) return load(id, it->second);
    if (!byProgram_) {
        byProgram_.emplace();
        for (const auto& [key, file] : files_) {
            auto e = load(key, file);
            if (!e || e->hidden) continue;
            // emplace keeps the first claim to a name. Entries come in id order, and each offers
            // its id, then its window class, then the file name of its command:
            // /usr/lib/firefox-esr/firefox-esr is entered as firefox-esr.
            byProgram_->emplace(lower(key), key);
            if (!e->startupWMClass.empty()) byProgram_->emplace(lower(e->startupWMClass), key);
            if (auto args = e->arguments())
                byProgram_->emplace(lower(fs::path(args->front()).filename().string()), key);
        }
    }
    auto it = byProgram_->find(lower(id));
    if (it == byProgram_->end()) return std::nullopt;
    // at() cannot throw here, because the table was built from this same files_.
    return load(it->second, files_.at(it->second));
}

std::vector<DesktopEntry> DesktopEntries::applications() {
    index();
    std::vector<DesktopEntry> out;
    for (const auto& [id, file] : files_) {
        auto text = KeyFile::read(file);
        auto entry = text ? DesktopEntry::from(*text, id, file) : std::nullopt;
        if (entry && !entry->hidden && !entry->noDisplay) out.push_back(std::move(*entry));
    }
    // By name without regard to case, as a menu of them reads.
    std::sort(out.begin(), out.end(), [](const DesktopEntry& a, const DesktopEntry& b) {
        std::string x = lower(a.name), y = lower(b.name);
        // Equal names fall back to the id, which is unique in the map, so the order is the same on
        // each call.
        return x != y ? x < y : a.id < b.id;
    });
    return out;
}

DesktopEntries& DesktopEntries::shared() {
    // Built on the first call, with the standard folders as the environment gives them at that
    // moment; later changes to the environment do not alter its list.
    static DesktopEntries standard;
    return ServiceSlot<DesktopEntries>::get(standard);
}

void DesktopEntries::setShared(DesktopEntries* entries) {
    ServiceSlot<DesktopEntries>::set(entries);
}

}  // namespace pelko::platform
