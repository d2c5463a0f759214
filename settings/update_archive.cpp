/*
 * Checks the signature of an update archive, lists its contents and unpacks it into a new folder.
 * Listing and unpacking both go through list(), which refuses the whole archive at the first entry
 * that breaks a rule, so unpackEntries() works only from entries that passed. Unpacking makes no
 * signature check itself; a caller that needs one has to make it beforehand. Files are read
 * through a memory mapping that must outlive the zip reader over it.
 */
#include "settings/update_archive.h"

#include <fcntl.h>
#include <sodium.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <system_error>

#include "platform/zip_archive.h"

namespace pelko {

namespace fs = std::filesystem;

namespace {

bool sodiumReady() {
    // sodium_init() returns 1 when the library was already set up, so only a negative result is a
    // failure. The static runs it once.
    static const bool ready = sodium_init() >= 0;
    return ready;
}

using Zip = std::unique_ptr<platform::ZipReader>;

// Over bytes the caller keeps; none when they are no zip archive (or the zip library is missing).
Zip openZip(std::string_view bytes, std::string& error) {
    std::string why;
    auto* archives = platform::zipArchives(&why);
    if (!archives) {
        error = why;
        return nullptr;
    }
    Zip z = archives->open(bytes);
    if (!z) error = "the archive is not a zip file";
    return z;
}

// Reads at most `limit` bytes of an entry; none when it is longer or unreadable.
std::optional<std::string> readEntry(platform::ZipReader& z, uint64_t index, uint64_t limit) {
    std::string out;
    bool ok = z.read(index, [&](std::string_view piece) {
        out.append(piece);
        return out.size() <= limit;
    });
    // The size is tested again here, so an entry over the limit is refused whatever the read
    // reports.
    if (!ok || out.size() > limit) return std::nullopt;
    return out;
}

// All or nothing: on a refusal the entries gathered so far are cleared and the error is set. An
// empty error means that the listing is complete.
UpdateArchiveListing list(platform::ZipReader& z) {
    UpdateArchiveListing listing;
    auto refuse = [&](std::string why) {
        listing.entries.clear();
        listing.error = std::move(why);
        return listing;
    };
    int64_t count = z.count();
    if (count <= 0) return refuse("the archive is empty");
    uint64_t total = 0;
    for (uint64_t i = 0; i < uint64_t(count); ++i) {
        auto st = z.entry(i);
        if (!st) return refuse("an entry cannot be read");
        std::string name = st->name;
        UpdateArchiveEntry entry;
        entry.index = i;
        bool folder = name.ends_with('/');
        // The slash only marks a folder. Left on, it would end the name in an empty part, which
        // isSafeArchiveName() refuses.
        if (folder) name.pop_back();
        if (!isSafeArchiveName(name)) return refuse("the entry \"" + name + "\" would land outside the folder");
        entry.name = name;
        // An entry without a Unix mode gets 0 and counts as a plain file, not executable, unless
        // its name ended in a slash.
        mode_t mode = st->unixMode ? mode_t(*st->unixMode) : 0;
        if (S_ISLNK(mode)) {
            entry.kind = UpdateArchiveEntry::Kind::link;
            auto target = readEntry(z, i, 4096);
            if (!target || !isSafeLinkTarget(name, *target))
                return refuse("the link \"" + name + "\" points outside the folder");
            entry.linkTarget = *target;
        } else if (folder || S_ISDIR(mode)) {
            entry.kind = UpdateArchiveEntry::Kind::folder;
        } else if (mode == 0 || S_ISREG(mode)) {
            entry.kind = UpdateArchiveEntry::Kind::file;
            entry.executable = (mode & 0111) != 0;
            // A missing size counts as 0, and unpacking then fails if the entry turns out to hold
            // any bytes.
            entry.size = st->size.value_or(0);
            total += entry.size;
            if (total > kMaxUnpackedUpdateBytes) return refuse("the archive unpacks to too much");
        } else {
            return refuse("the entry \"" + name + "\" is not a file, folder or link");
        }
        listing.entries.push_back(std::move(entry));
    }
    return listing;
}

// A read-only view of a file, unmapped with the object; views from bytes() are valid only until
// then. The data stays null when the file cannot be opened or mapped, is empty or is not a regular
// file.
struct Mapping {
    void* data = nullptr;
    size_t length = 0;
    explicit Mapping(const fs::path& file) {
        int fd = open(file.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) return;
        struct stat st;
        if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0) {
            length = size_t(st.st_size);
            data = mmap(nullptr, length, PROT_READ, MAP_PRIVATE, fd, 0);
            // MAP_FAILED is not a null pointer, so it is turned into one for the checks elsewhere.
            if (data == MAP_FAILED) data = nullptr;
        }
        // The mapping stays valid after its descriptor is closed.
        close(fd);
    }
    ~Mapping() {
        if (data) munmap(data, length);
    }
    std::string_view bytes() const { return data ? std::string_view(static_cast<const char*>(data), length) : ""; }
};

// write() may take only part of the data, so the loop goes on from where it stopped.
bool writeAll(int fd, const char* data, size_t n) {
    while (n > 0) {
        ssize_t w = write(fd, data, n);
        if (w <= 0) return false;
        data += w;
        n -= size_t(w);
    }
    return true;
}

UnpackResult unpackEntries(platform::ZipReader& z, const UpdateArchiveListing& listing, const fs::path& into) {
    std::error_code ec;
    // Folders and files first; links last, so no file is ever written through one.
    for (const auto& e : listing.entries) {
        fs::path target = into / e.name;
        if (e.kind == UpdateArchiveEntry::Kind::link) continue;
        // The return value is false for a folder that already exists, so only the error code tells
        // of a failure.
        fs::create_directories(e.kind == UpdateArchiveEntry::Kind::folder ? target : target.parent_path(), ec);
        if (ec) return {false, "cannot make the folder for \"" + e.name + "\": " + ec.message()};
        if (e.kind == UpdateArchiveEntry::Kind::folder) continue;
        // O_EXCL makes a second entry of the same name fail instead of overwriting the first.
        int fd = open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, e.executable ? 0755 : 0644);
        if (fd < 0) return {false, "cannot write \"" + e.name + "\""};
        uint64_t written = 0;
        bool ok = true;
        bool read = z.read(e.index, [&](std::string_view piece) {
            written += piece.size();
            // The count is checked before writing. With a declared size of 10 and pieces of 6 and
            // 5 bytes, the second piece brings it to 11 and is not written.
            ok = written <= e.size && writeAll(fd, piece.data(), piece.size());
            return ok;
        });
        if (!read) ok = false;
        if (ok) ok = fsync(fd) == 0;
        // The file is closed whatever happened before, and an error from closing counts as a
        // failure too.
        if (close(fd) != 0) ok = false;
        if (!ok || written != e.size) return {false, "\"" + e.name + "\" could not be unpacked in full"};
    }
    for (const auto& e : listing.entries) {
        if (e.kind != UpdateArchiveEntry::Kind::link) continue;
        fs::path target = into / e.name;
        fs::create_directories(target.parent_path(), ec);
        // symlink() fails when the name is already taken, so a link cannot replace an unpacked
        // file.
        if (ec || symlink(e.linkTarget.c_str(), target.c_str()) != 0)
            return {false, "cannot make the link \"" + e.name + "\""};
    }
    return {true, {}};
}

}  // namespace

bool verifyUpdateSignature(std::string_view bytes, std::string_view signature, std::string_view publicKey) {
    // The lengths are checked first because libsodium takes only pointers for these two and reads
    // a fixed number of bytes from each.
    if (!sodiumReady() || signature.size() != crypto_sign_BYTES || publicKey.size() != crypto_sign_PUBLICKEYBYTES)
        return false;
    return crypto_sign_verify_detached(reinterpret_cast<const unsigned char*>(signature.data()),
                                       reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                                       reinterpret_cast<const unsigned char*>(publicKey.data())) == 0;
}

bool verifyUpdateFileSignature(const fs::path& archive, std::string_view signature, std::string_view publicKey) {
    Mapping map(archive);
    if (!map.data) return false;
    return verifyUpdateSignature(map.bytes(), signature, publicKey);
}

bool isSafeArchiveName(std::string_view name) {
    if (name.empty() || name.front() == '/' || name.size() > 4096) return false;
    size_t at = 0;
    // The bound includes the end of the name so that a trailing slash yields one last, empty part:
    // "a/" is refused.
    while (at <= name.size()) {
        size_t slash = name.find('/', at);
        auto part = name.substr(at, slash == std::string_view::npos ? std::string_view::npos : slash - at);
        // A NUL would cut the name short once it is passed as a C string, so the path opened would
        // differ from the one checked.
        if (part.empty() || part == "." || part == ".." || part.find('\0') != std::string_view::npos ||
            part.find('\\') != std::string_view::npos)
            return false;
        if (slash == std::string_view::npos) break;
        at = slash + 1;
    }
    return true;
}

bool isSafeLinkTarget(std::string_view entryName, std::string_view target) {
    if (target.empty() || target.front() == '/' || target.find('\0') != std::string_view::npos) return false;
    // Walk from the link's own folder; the depth may never go above the top.
    long depth = long(std::count(entryName.begin(), entryName.end(), '/'));
    size_t at = 0;
    while (at <= target.size()) {
        size_t slash = target.find('/', at);
        auto part = target.substr(at, slash == std::string_view::npos ? std::string_view::npos : slash - at);
        if (part == "..") {
            if (--depth < 0) return false;
        } else if (!part.empty() && part != ".") {
            ++depth;
        }
        if (slash == std::string_view::npos) break;
        at = slash + 1;
    }
    return true;
}

UpdateArchiveListing listUpdateArchive(std::string_view bytes) {
    std::string error;
    Zip z = openZip(bytes, error);
    if (!z) return {{}, error};
    return list(*z);
}

UnpackResult unpackUpdateArchive(const fs::path& archive, const fs::path& into) {
    // Declared before the reader, so it is destroyed after it.
    Mapping map(archive);
    if (!map.data) return {false, "the archive cannot be read"};
    std::string error;
    Zip z = openZip(map.bytes(), error);
    if (!z) return {false, error};
    // The whole archive is listed before the folder is made, so a refused one leaves nothing on
    // disk.
    auto listing = list(*z);
    if (!listing.error.empty()) return {false, listing.error};
    std::error_code ec;
    // An existing folder is an error here. That also means the clean-up below removes only what
    // this call created.
    if (!fs::create_directory(into, ec) || ec) return {false, "cannot make " + into.string()};
    auto result = unpackEntries(*z, listing, into);
    if (!result.ok) fs::remove_all(into, ec);
    return result;
}

}  // namespace pelko
