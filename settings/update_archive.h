// An update's archive: a zip of the program's install folder, signed with Ed25519 over the
// whole file. The signature is checked before anything is read out of it; unpacking refuses
// any entry that could land outside the new folder (absolute names, "..", symbolic links that
// point out of it, devices and pipes), and a failure part way leaves nothing behind.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pelko {

// Whether `signature` (64 bytes) is the key's (32 bytes) Ed25519 signature of the file.
bool verifyUpdateFileSignature(const std::filesystem::path& archive, std::string_view signature,
                               std::string_view publicKey);
bool verifyUpdateSignature(std::string_view bytes, std::string_view signature, std::string_view publicKey);

struct UpdateArchiveEntry {
    enum class Kind { folder, file, link };
    std::string name;  // relative to the install folder, without a trailing "/"
    Kind kind = Kind::file;
    bool executable = false;
    uint64_t size = 0;       // files: the bytes it unpacks to
    std::string linkTarget;  // links: where it points, relative to its own folder
    uint64_t index = 0;      // its place in the zip
    bool operator==(const UpdateArchiveEntry&) const = default;
};

struct UpdateArchiveListing {
    std::vector<UpdateArchiveEntry> entries;
    std::string error;  // set when the archive is refused
};

// Reads and checks the entries of an archive held in memory (no file is written).
UpdateArchiveListing listUpdateArchive(std::string_view bytes);
// Whether an entry name is safe to unpack under a folder, and a link's target stays inside it.
bool isSafeArchiveName(std::string_view name);
bool isSafeLinkTarget(std::string_view entryName, std::string_view target);

struct UnpackResult {
    bool ok = false;
    std::string error;
};

// Unpacks the archive into `into`, which must not exist yet. On any failure (a refused entry,
// a full disk) `into` is removed again.
UnpackResult unpackUpdateArchive(const std::filesystem::path& archive, const std::filesystem::path& into);

inline constexpr uint64_t kMaxUnpackedUpdateBytes = 2ull * 1024 * 1024 * 1024;

}  // namespace pelko
