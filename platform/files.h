// Small file helpers: whole-file reads and atomic replacement.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

namespace pelko::platform {

std::optional<std::string> readFile(const std::filesystem::path& path);
// Writes a temporary file beside the target, syncs it and renames it over the target,
// so readers see the old or the new bytes, never a mix. Creates missing folders. On failure
// the target is as it was, and `error` says why.
bool writeFileAtomically(const std::filesystem::path& path, std::string_view bytes, std::error_code* error = nullptr);
// Removes the temporary files that writers of `path` killed mid-write left beside it; those of
// a writer still at work stay.
void removeStaleTemporaries(const std::filesystem::path& path);
// Appends, creating the file when it does not exist. False when it could not be written.
bool appendToFile(const std::filesystem::path& path, std::string_view bytes);

// The size of an extended attribute's value (a "user." one), read through links; none when
// the file has no such attribute or cannot be read.
std::optional<size_t> extendedAttributeSize(const std::filesystem::path& path, const std::string& name);
// Sets one; false (and `error`) where the filesystem keeps no user attributes.
bool setExtendedAttribute(const std::filesystem::path& path, const std::string& name, std::string_view value,
                          std::error_code* error = nullptr);

// The first of folder/name, folder/"stem 2.ext", folder/"stem 3.ext"… where nothing exists
// (a dangling link counts as something).
std::filesystem::path freePath(const std::filesystem::path& folder, const std::string& name);
// Moves a file to `to` only while nothing is there (never over anything): a rename, or across
// filesystems a copy and then the removal of the original. False, and `error`, otherwise.
bool moveWithoutReplacing(const std::filesystem::path& from, const std::filesystem::path& to,
                          std::error_code* error = nullptr);

// Moves a file or folder into the user's Trash ($XDG_DATA_HOME/Trash, with the .trashinfo
// that file managers read to put it back). False when it could not be moved.
bool moveToTrash(const std::filesystem::path& item);

std::string base64Encode(std::string_view bytes);
std::optional<std::string> base64Decode(std::string_view text);

}  // namespace pelko::platform
