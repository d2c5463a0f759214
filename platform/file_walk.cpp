/*
 * Walks a folder tree through open folder descriptors and hands out its regular files for reading.
 * walkFiles opens the root and walkFolder recurses, reaching each entry relative to its open
 * parent rather than by full path. A WalkedFile borrows the walk's path buffer, directory entry
 * and descriptor, so it has to be opened inside the visit. Both ways of opening a file end in
 * regularOnly, which checks the descriptor it already holds.
 */
#include "platform/file_walk.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace pelko::platform {

namespace {

Date modifiedOf(const struct stat& st) {
    return double(st.st_mtim.tv_sec) + double(st.st_mtim.tv_nsec) / 1e9;
}

// O_NONBLOCK: a pipe put in a file's place must not hold the reader up until someone writes.
constexpr int fileFlags = O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY;
constexpr int folderFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

// Takes over `fd`: the ReadOnlyFile is made before the checks, so a refusal closes it too. fstat
// asks the open file itself, which leaves no gap between check and use.
std::optional<ReadOnlyFile> regularOnly(int fd) {
    if (fd < 0) return std::nullopt;
    ReadOnlyFile file(fd);
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
    return file;
}

// Takes over `fd`, which closedir closes with the stream. `path` is one buffer shared by the whole
// recursion and is back at its entry length on return.
void walkFolder(int fd, std::string& path, const std::function<bool(std::string_view)>& wants,
                const std::function<void(const WalkedFile&)>& visit, int depthLeft) {
    DIR* dir = ::fdopendir(fd);
    if (!dir) {
        ::close(fd);
        return;
    }
    const size_t base = path.size();
    while (dirent* entry = ::readdir(dir)) {
        const std::string_view name = entry->d_name;
        if (name == "." || name == "..") continue;
        const unsigned char type = entry->d_type;
        if (type == DT_LNK) continue;
        const bool maybeFolder = type == DT_DIR || type == DT_UNKNOWN;
        // `wants` runs only for entries that are or may be files; where the file system gives no
        // type, it is asked about folders too.
        const bool wanted = (type == DT_REG || type == DT_UNKNOWN) && wants(name);
        if (!wanted && (!maybeFolder || depthLeft <= 0)) continue;
        struct stat st {};
        if (type == DT_DIR)
            st.st_mode = S_IFDIR;  // the open below still refuses a link that took its place
        else if (::fstatat(::dirfd(dir), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0)
            continue;
        // Cuts off what the previous entry appended: with "/log" as the base of 4, "/log/a"
        // becomes "/log/b".
        path.resize(base);
        path += '/';
        path += name;
        if (S_ISDIR(st.st_mode)) {
            // Reached when an entry of unknown type passed `wants` and proved to be a folder at
            // the depth limit.
            if (depthLeft <= 0) continue;
            int child = ::openat(::dirfd(dir), entry->d_name, folderFlags);
            if (child >= 0) walkFolder(child, path, wants, visit, depthLeft - 1);
        } else if (S_ISREG(st.st_mode) && wanted) {
            visit(WalkedFile{path, modifiedOf(st), uint64_t(st.st_size), ::dirfd(dir), name});
        }
    }
    path.resize(base);
    ::closedir(dir);
}

}  // namespace

ReadOnlyFile& ReadOnlyFile::operator=(ReadOnlyFile&& o) noexcept {
    if (this != &o) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = o.fd_;
        o.fd_ = -1;
    }
    return *this;
}

ReadOnlyFile::~ReadOnlyFile() {
    if (fd_ >= 0) ::close(fd_);
}

std::optional<ReadOnlyFile> ReadOnlyFile::open(const std::filesystem::path& path) {
    return regularOnly(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
}

long long ReadOnlyFile::readAt(uint64_t offset, char* into, size_t size) const {
    if (fd_ < 0) return -1;
    for (;;) {
        ssize_t n = ::pread(fd_, into, size, off_t(offset));
        if (n < 0 && errno == EINTR) continue;
        return n;
    }
}

std::optional<ReadOnlyFile::Status> ReadOnlyFile::status() const {
    struct stat st {};
    if (fd_ < 0 || ::fstat(fd_, &st) != 0) return std::nullopt;
    return Status{modifiedOf(st), uint64_t(st.st_size)};
}

std::optional<ReadOnlyFile> WalkedFile::open() const {
    // openat needs a terminated string, which a string_view does not promise.
    std::string own(name);
    return regularOnly(::openat(folder, own.c_str(), fileFlags));
}

bool walkFiles(const std::filesystem::path& root, const std::function<bool(std::string_view)>& wants,
               const std::function<void(const WalkedFile&)>& visit, int maxDepth) {
    int fd = ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    std::string path = root.string();
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    walkFolder(fd, path, wants, visit, maxDepth);
    return true;
}

std::optional<FolderIdentity> folderIdentity(const std::filesystem::path& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return std::nullopt;
    return FolderIdentity{uint64_t(st.st_dev), uint64_t(st.st_ino)};
}

}  // namespace pelko::platform
