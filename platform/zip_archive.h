// Zip archives read and written on libzip, which lives in libPelkoZip.so with the crypto library
// it brings (loaded on the first archive, platform/loaded_module.h), so a program that makes or
// opens none maps neither. The file tray writes archives through it, the update framework reads
// them.
#pragma once

#include <cstdint>
#include <ctime>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace pelko::platform {

// A Unix mode and a modification time, kept with an entry.
struct ZipStamp {
    uint32_t mode = 0;
    time_t modified = 0;
};

struct ZipEntryInfo {
    std::string name;                  // as stored ("folder/" for a folder)
    std::optional<uint64_t> size;      // uncompressed, when the archive says
    std::optional<uint32_t> unixMode;  // when the entry was made on a Unix system
};

class ZipReader {
public:
    virtual ~ZipReader() = default;
    // The number of entries; negative when the archive cannot tell.
    virtual int64_t count() = 0;
    virtual std::optional<ZipEntryInfo> entry(uint64_t index) = 0;
    // Hands the entry's bytes to `sink` piece by piece until it returns false or the entry
    // ends; false when the entry cannot be read.
    virtual bool read(uint64_t index, const std::function<bool(std::string_view)>& sink) = 0;
};

// A new archive; nothing is written until close(), and an archive not closed is discarded.
class ZipWriter {
public:
    virtual ~ZipWriter() = default;
    virtual bool addFolder(const std::string& name, std::optional<ZipStamp> stamp) = 0;
    // The file's bytes are read at close(); deflated at the fastest level, or stored.
    virtual bool addFile(const std::string& name, const std::filesystem::path& source, bool deflate,
                         ZipStamp stamp) = 0;
    // Stored as given (a link's target, say).
    virtual bool addBytes(const std::string& name, std::string bytes, ZipStamp stamp) = 0;
    virtual bool close() = 0;
};

// What libPelkoZip.so gives.
class ZipArchives {
public:
    virtual ~ZipArchives() = default;
    // Over bytes the caller keeps alive while the reader lives, checked for consistency.
    virtual std::unique_ptr<ZipReader> open(std::string_view bytes) = 0;
    virtual std::unique_ptr<ZipReader> openFile(const std::filesystem::path& file) = 0;
    // A new file there (never over one that exists).
    virtual std::unique_ptr<ZipWriter> create(const std::filesystem::path& file) = 0;
};

// Null, with the reason in `error`, when libPelkoZip.so cannot be loaded.
ZipArchives* zipArchives(std::string* error = nullptr);

}  // namespace pelko::platform
