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

std::string base64Encode(std::string_view bytes);
std::optional<std::string> base64Decode(std::string_view text);

}  // namespace pelko::platform
