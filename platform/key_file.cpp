/*
 * Turns key-file text into groups of raw values and decodes a value only when it is asked for.
 * parse() stores values trimmed but with their escapes intact; string() and list() undo them on
 * the way out, because a list can be split correctly only while an escaped separator still differs
 * from a bare one. boolean() and integer() check the stored text as it stands. These four getters
 * share raw(), whose pointer leads into groups_ and is not kept past the call.
 */
#include "platform/key_file.h"

#include <charconv>
#include <fstream>

namespace pelko::platform {

namespace {

// The result is a view into the argument, so callers copy it before the text goes away. A carriage
// return is dropped only at the end, which makes files with CRLF line ends read the same.
std::string_view trimmed(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
    return s;
}

// Undoes the escapes; with `separator`, also splits on unescaped ones.
std::vector<std::string> unescape(std::string_view value, char separator) {
    // Starting with one empty item keeps out.back() valid and gives an empty value one empty
    // string, which string() needs when it takes front().
    std::vector<std::string> out(1);
    for (size_t i = 0; i < value.size(); ++i) {
        char c = value[i];
        // A backslash that ends the value has nothing to escape and is kept as an ordinary
        // character.
        if (c == '\\' && i + 1 < value.size()) {
            char n = value[++i];
            switch (n) {
                case 's':
                    out.back() += ' ';
                    break;
                case 'n':
                    out.back() += '\n';
                    break;
                case 't':
                    out.back() += '\t';
                    break;
                case 'r':
                    out.back() += '\r';
                    break;
                case '\\':
                    out.back() += '\\';
                    break;
                default:
                    // With ';' as separator, "a\;b;c" gives "a;b" and "c"; with separator 0, "\;"
                    // keeps both its characters.
                    if (separator && n == separator)
                        out.back() += n;
                    else
                        out.back() += {'\\', n};  // an escape the format does not know stays as written
            }
        } else if (separator && c == separator) {
            out.emplace_back();
        } else {
            out.back() += c;
        }
    }
    return out;
}

}  // namespace

KeyFile KeyFile::parse(std::string_view text) {
    KeyFile file;
    decltype(groups_)::value_type* group = nullptr;
    while (!text.empty()) {
        size_t end = text.find('\n');
        std::string_view line = trimmed(text.substr(0, end));
        // The last line may lack a newline: npos + 1 would wrap to 0, remove nothing and loop
        // forever.
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        if (line.empty() || line.front() == '#') continue;
        if (line.front() == '[') {
            size_t close = line.find(']');
            // Cleared before the header is checked, so keys below a malformed one such as "[A] x"
            // are dropped instead of joining the previous group. It also keeps the pointer from
            // dangling when emplace_back moves the groups.
            group = nullptr;
            if (close == std::string_view::npos || close != line.size() - 1) continue;
            std::string name(line.substr(1, close - 1));
            for (auto& g : file.groups_)
                if (g.first == name) group = &g;  // a group given twice adds to the first
            if (!group)
                group = &file.groups_.emplace_back(std::move(name), decltype(groups_)::value_type::second_type{});
            continue;
        }
        size_t eq = line.find('=');
        if (!group || eq == std::string_view::npos || eq == 0) continue;
        std::string key(trimmed(line.substr(0, eq)));
        // emplace leaves an existing key alone, so the first value wins even across a repeated
        // group. The split is at the first '=', so "a=b=c" stores "b=c" under "a".
        group->second.emplace(std::move(key), std::string(trimmed(line.substr(eq + 1))));
    }
    return file;
}

std::optional<KeyFile> KeyFile::read(const std::filesystem::path& path, size_t limit) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    // The extra byte tells a file of just `limit` bytes from a longer one: with a limit of 4, a
    // count of 4 passes and 5 is refused.
    std::string text(limit + 1, '\0');
    in.read(text.data(), std::streamsize(text.size()));
    if (size_t(in.gcount()) > limit) return std::nullopt;
    text.resize(size_t(in.gcount()));
    return parse(text);
}

bool KeyFile::hasGroup(std::string_view group) const {
    for (const auto& g : groups_)
        if (g.first == group) return true;
    return false;
}

std::vector<std::string> KeyFile::groups() const {
    std::vector<std::string> out;
    for (const auto& g : groups_) out.push_back(g.first);
    return out;
}

const std::string* KeyFile::raw(std::string_view group, std::string_view key) const {
    for (const auto& g : groups_) {
        if (g.first != group) continue;
        auto it = g.second.find(key);
        return it == g.second.end() ? nullptr : &it->second;
    }
    return nullptr;
}

std::optional<std::string> KeyFile::string(std::string_view group, std::string_view key) const {
    const std::string* v = raw(group, key);
    if (!v) return std::nullopt;
    return unescape(*v, 0).front();
}

std::vector<std::string> KeyFile::list(std::string_view group, std::string_view key, char separator) const {
    const std::string* v = raw(group, key);
    if (!v || v->empty()) return {};
    auto items = unescape(*v, separator);
    // Only one empty item goes: "a;b;" gives two items, while "a;;" gives "a" and an empty one.
    if (items.back().empty()) items.pop_back();  // the usual trailing ";"
    return items;
}

std::optional<bool> KeyFile::boolean(std::string_view group, std::string_view key) const {
    const std::string* v = raw(group, key);
    if (!v) return std::nullopt;
    if (*v == "true") return true;
    if (*v == "false") return false;
    return std::nullopt;
}

std::optional<int> KeyFile::integer(std::string_view group, std::string_view key) const {
    const std::string* v = raw(group, key);
    if (!v) return std::nullopt;
    int n = 0;
    auto [end, error] = std::from_chars(v->data(), v->data() + v->size(), n);
    // from_chars stops at the first character it cannot use, so "48px" reads 48 but ends early and
    // counts as no number. A value too large for int is refused through `error`.
    if (error != std::errc() || end != v->data() + v->size()) return std::nullopt;
    return n;
}

}  // namespace pelko::platform
