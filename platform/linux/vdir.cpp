/*
 * Finds calendar folders on disk, tells item files from other entries, and reports changes in the
 * folders it is given. The roots come from an environment variable or from defaults;
 * findCollections() looks at each root and at most two folder levels below it, reading names and
 * colours from small metadata files. Directory errors end a walk quietly instead of throwing, so a
 * result can be partial or empty. VdirWatch keeps one inotify descriptor and a map from folder to
 * watch number: watch() edits the map and drain() looks events up in it, so both must agree on
 * what is watched.
 */
#include "platform/linux/vdir.h"

#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "platform/paths.h"
#include "platform/system_log.h"
#include "platform/utf8.h"

namespace pelko::platform {

namespace fs = std::filesystem;

namespace {

// A small metadata file: its first line, or nothing when it is missing or too large.
std::optional<std::string> firstLine(const fs::path& file) {
    std::error_code ec;
    // When file_size() fails it returns the largest possible value, so a file that cannot be
    // measured counts as too large.
    if (!fs::is_regular_file(file, ec) || fs::file_size(file, ec) > 4096) return std::nullopt;
    std::ifstream in(file);
    std::string line;
    // An empty file has no first line and gives nothing; a blank first line gives an empty string,
    // which callers must expect.
    if (!in || !std::getline(in, line)) return std::nullopt;
    return trimmed(line);
}

// Goes by names alone and stops at the first match. An empty folder holds no collection, and
// neither does one that cannot be read.
bool holdsCollection(const fs::path& folder) {
    std::error_code ec;
    // increment(ec) stands in for ++, which would throw on a read error; here the error ends the
    // loop.
    for (fs::directory_iterator it(folder, fs::directory_options::skip_permission_denied, ec), end; !ec && it != end;
         it.increment(ec)) {
        std::string name = it->path().filename().string();
        if (name == "displayname" || name == "color" || isItemName(name)) return true;
    }
    return false;
}

// Direct subfolders in path order, without hidden ones. Links to folders count, and a circular
// link does no harm because the caller descends a fixed number of levels.
std::vector<fs::path> subfolders(const fs::path& folder) {
    std::vector<fs::path> out;
    std::error_code ec;
    for (fs::directory_iterator it(folder, fs::directory_options::skip_permission_denied, ec), end; !ec && it != end;
         it.increment(ec)) {
        std::string name = it->path().filename().string();
        if (name.empty() || name[0] == '.') continue;
        // A code of its own for each entry: the loop ends when ec is set, and one entry that
        // cannot be examined must not end it.
        std::error_code kind;
        if (it->is_directory(kind)) out.push_back(it->path());
    }
    std::sort(out.begin(), out.end());
    return out;
}

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

namespace {

// The folders a variable names (separated by ":"), else the usual calendar folders.
std::vector<fs::path> rootsFrom(const char* variable) {
    std::vector<fs::path> roots;
    // A variable that is set but empty yields no roots at all, not the defaults. Empty parts are
    // dropped, so "/a::/b" gives /a and /b.
    if (const char* list = std::getenv(variable)) {
        std::stringstream in(list);
        std::string part;
        while (std::getline(in, part, ':'))
            if (!part.empty()) roots.emplace_back(part);
        return roots;
    }
    roots.push_back(paths::dataHome() / "calendars");
    roots.push_back(paths::home() / ".calendars");
    return roots;
}

}  // namespace

std::vector<fs::path> calendarRoots() {
    return rootsFrom("PELKO_CALENDARS");
}

std::vector<fs::path> reminderRoots() {
    return rootsFrom("PELKO_REMINDERS");
}

// With root/account/shared/x.ics, neither root nor account holds an item, so the walk reaches
// shared and adds it. The descent stops at a collection: folders inside one are not looked at.
std::vector<VdirCollection> findCollections(const std::vector<fs::path>& roots, std::vector<fs::path>* searched) {
    std::vector<VdirCollection> found;
    auto add = [&](const fs::path& folder) {
        VdirCollection c{folder, folder.filename().string(), std::nullopt};
        if (auto name = firstLine(folder / "displayname"); name && !name->empty()) c.displayName = *name;
        if (auto colour = firstLine(folder / "color")) c.color = parseColor(*colour);
        found.push_back(std::move(c));
    };
    for (const auto& root : roots) {
        std::error_code ec;
        if (!fs::is_directory(root, ec)) continue;
        // Recorded before the test for a collection, so that a folder still without items is
        // watched and its first item is noticed. A missing root is not recorded.
        if (searched) searched->push_back(root);
        // A root may itself be a collection (PELKO_CALENDARS pointing at one calendar).
        if (holdsCollection(root)) {
            add(root);
            continue;
        }
        for (const auto& folder : subfolders(root)) {
            if (searched) searched->push_back(folder);
            if (holdsCollection(folder)) {
                add(folder);
                continue;
            }
            for (const auto& inner : subfolders(folder)) {
                if (searched) searched->push_back(inner);
                if (holdsCollection(inner)) add(inner);
            }
        }
    }
    // Overlapping roots, such as /c and /c/work, find the same folder twice. Sorting brings the
    // equal paths together, which std::unique needs.
    std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.folder < b.folder; });
    found.erase(
        std::unique(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.folder == b.folder; }),
        found.end());
    return found;
}

bool isItemName(std::string_view name) {
    // The length test comes first: it turns away a bare ".ics" and keeps front(), back() and
    // size() - 4 valid.
    if (name.size() <= 4 || name.front() == '.' || name.back() == '~') return false;
    std::string_view ext = name.substr(name.size() - 4);
    return ext[0] == '.' && std::tolower(static_cast<unsigned char>(ext[1])) == 'i' &&
           std::tolower(static_cast<unsigned char>(ext[2])) == 'c' &&
           std::tolower(static_cast<unsigned char>(ext[3])) == 's';
}

std::vector<fs::path> collectionItems(const fs::path& folder) {
    std::vector<fs::path> items;
    std::error_code ec;
    for (fs::directory_iterator it(folder, fs::directory_options::skip_permission_denied, ec), end; !ec && it != end;
         it.increment(ec)) {
        std::error_code kind;
        if (isItemName(it->path().filename().string()) && it->is_regular_file(kind)) items.push_back(it->path());
    }
    // Directory order is arbitrary; sorting keeps the order of the events built from these files
    // stable between reads.
    std::sort(items.begin(), items.end());
    return items;
}

std::optional<VdirFileKey> vdirFileKey(const fs::path& file) {
    struct stat st;
    if (::stat(file.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
    // A file renamed over the item brings another inode even when size and time agree, and ctime
    // moves on when a tool sets mtime back.
    return VdirFileKey{st.st_dev,          st.st_ino,         st.st_size,        st.st_mtim.tv_sec,
                       st.st_mtim.tv_nsec, st.st_ctim.tv_sec, st.st_ctim.tv_nsec};
}

VdirWatch::VdirWatch(RunLoop& loop, std::string_view what, std::function<void(const std::vector<Change>&)> arrived)
    : arrived_(std::move(arrived)) {
    // IN_NONBLOCK lets the read loop in drain() end once the queue is empty, instead of stalling
    // the run loop.
    fd_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (fd_ < 0)
        platformNotice(std::string(what) + ": no change watch (inotify); changes show when the program asks again");
    else
        readable_ = loop.watchReadable(fd_, [this] { drain(); });
}

VdirWatch::~VdirWatch() {
    // Cancelled before the close, so the loop does not wait on a number the system may hand out
    // again.
    readable_.cancel();
    if (fd_ >= 0) close(fd_);
}

// Applies only the difference, so folders that stay keep their watch and lose no events in
// between.
void VdirWatch::watch(const std::vector<fs::path>& folders) {
    if (fd_ < 0) return;
    std::set<fs::path> wanted(folders.begin(), folders.end());
    for (auto it = watches_.begin(); it != watches_.end();) {
        if (wanted.contains(it->first)) {
            ++it;
            continue;
        }
        // Removing a watch queues an IN_IGNORED event. By then the folder has left the map, so
        // drain() reports it with an empty folder.
        inotify_rm_watch(fd_, it->second);
        it = watches_.erase(it);
    }
    // IN_CLOSE_WRITE reports a file once its writer has closed it, and IN_MOVED_TO catches a
    // rename over an item. IN_ONLYDIR makes adding a plain file fail.
    constexpr uint32_t mask = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_CLOSE_WRITE | IN_ATTRIB |
                              IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;
    for (const auto& folder : wanted) {
        if (watches_.contains(folder)) continue;
        int wd = inotify_add_watch(fd_, folder.c_str(), mask);
        // A folder that could not be added stays out of the map, so the next call naming it tries
        // again.
        if (wd >= 0) watches_[folder] = wd;
    }
}

void VdirWatch::drain() {
    alignas(inotify_event) char buffer[8192];
    std::vector<Change> changes;
    ssize_t n;
    while ((n = ::read(fd_, buffer, sizeof buffer)) > 0) {
        for (char* p = buffer; p < buffer + n;) {
            auto* e = reinterpret_cast<inotify_event*>(p);
            // Events vary in length: the header is followed by len bytes of padded name, or none
            // when the event concerns the folder itself.
            p += sizeof(inotify_event) + e->len;
            Change c;
            auto folder =
                std::find_if(watches_.begin(), watches_.end(), [&](const auto& w) { return w.second == e->wd; });
            // When the event queue overflowed the watch number is -1, which matches no entry; the
            // empty folder then makes VdirEventStore look over its folders again.
            if (folder != watches_.end()) c.folder = folder->first;
            if (e->len) c.name = e->name;
            c.isFolder = e->mask & (IN_ISDIR | IN_DELETE_SELF | IN_MOVE_SELF | IN_IGNORED);
            changes.push_back(std::move(c));
        }
    }
    if (!changes.empty()) arrived_(changes);
}

std::optional<Color> parseColor(std::string_view text) {
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.remove_suffix(1);
    if (text.empty()) return std::nullopt;
    if (text.front() == '#') {
        text.remove_prefix(1);
        std::vector<int> digits;
        for (char c : text) {
            int v = hexValue(c);
            if (v < 0) return std::nullopt;
            digits.push_back(v);
        }
        // Two digits make one channel: in "#00AA00", pair(2) is (10 * 16 + 10) / 255 = 170 / 255.
        // It is called only once the count of digits is known to be 6 or 8.
        auto pair = [&](size_t i) { return (digits[i] * 16 + digits[i + 1]) / 255.0; };
        // Dividing by 15 equals doubling the digit: A gives 10 / 15, the same as AA, 170 / 255.
        if (digits.size() == 3) return Color::sRGB(digits[0] / 15.0, digits[1] / 15.0, digits[2] / 15.0);
        if (digits.size() == 6) return Color::sRGB(pair(0), pair(2), pair(4));
        if (digits.size() == 8) return Color::sRGB(pair(0), pair(2), pair(4), pair(6));
        return std::nullopt;
    }
    // The CSS names calendars commonly use (RFC 7986 takes CSS3 colour names).
    static const std::map<std::string, unsigned> names = {
        {"aqua", 0x00ffff},      {"black", 0x000000},      {"blue", 0x0000ff},      {"brown", 0xa52a2a},
        {"coral", 0xff7f50},     {"crimson", 0xdc143c},    {"cyan", 0x00ffff},      {"darkblue", 0x00008b},
        {"darkgreen", 0x006400}, {"darkorange", 0xff8c00}, {"darkred", 0x8b0000},   {"fuchsia", 0xff00ff},
        {"gold", 0xffd700},      {"gray", 0x808080},       {"green", 0x008000},     {"grey", 0x808080},
        {"indigo", 0x4b0082},    {"lavender", 0xe6e6fa},   {"lightblue", 0xadd8e6}, {"lightgreen", 0x90ee90},
        {"lime", 0x00ff00},      {"magenta", 0xff00ff},    {"maroon", 0x800000},    {"navy", 0x000080},
        {"olive", 0x808000},     {"orange", 0xffa500},     {"orchid", 0xda70d6},    {"pink", 0xffc0cb},
        {"plum", 0xdda0dd},      {"purple", 0x800080},     {"red", 0xff0000},       {"royalblue", 0x4169e1},
        {"salmon", 0xfa8072},    {"seagreen", 0x2e8b57},   {"silver", 0xc0c0c0},    {"skyblue", 0x87ceeb},
        {"steelblue", 0x4682b4}, {"tan", 0xd2b48c},        {"teal", 0x008080},      {"tomato", 0xff6347},
        {"turquoise", 0x40e0d0}, {"violet", 0xee82ee},     {"white", 0xffffff},     {"yellow", 0xffff00},
    };
    std::string lower;
    for (char c : text) lower += char(std::tolower(static_cast<unsigned char>(c)));
    auto it = names.find(lower);
    if (it == names.end()) return std::nullopt;
    // Unpacks red, green and blue from the high byte down: tomato, 0xff6347, gives 255, 99 and 71.
    return Color::sRGB(((it->second >> 16) & 255) / 255.0, ((it->second >> 8) & 255) / 255.0,
                       (it->second & 255) / 255.0);
}

}  // namespace pelko::platform
