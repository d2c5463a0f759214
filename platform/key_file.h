// The freedesktop key-file format that desktop entries and icon themes are written in:
// "[Group]" headers, "Key=Value" lines ("Key[locale]=" for translations) and "#" comments.
// Reading never fails: a line that is none of these is skipped, and the first of two equal
// keys in a group holds. Values come back with the format's escapes undone (\s \n \t \r \\),
// lists split on ";" (icon themes separate theirs with ",").
#pragma once

#include <cstddef>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pelko::platform {

class KeyFile {
public:
    static KeyFile parse(std::string_view text);
    // None when the file cannot be read or is larger than `limit` bytes.
    static std::optional<KeyFile> read(const std::filesystem::path& path, size_t limit = 1 << 20);

    bool hasGroup(std::string_view group) const;
    std::vector<std::string> groups() const;
    std::optional<std::string> string(std::string_view group, std::string_view key) const;
    std::vector<std::string> list(std::string_view group, std::string_view key, char separator = ';') const;
    std::optional<bool> boolean(std::string_view group, std::string_view key) const;
    std::optional<int> integer(std::string_view group, std::string_view key) const;

private:
    const std::string* raw(std::string_view group, std::string_view key) const;
    std::vector<std::pair<std::string, std::map<std::string, std::string, std::less<>>>> groups_;
};

}  // namespace pelko::platform
