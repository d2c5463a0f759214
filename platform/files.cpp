/*
 * Reads, replaces, appends, moves and trashes files, handles their extended attributes and
 * converts base64. writeFileAtomically and removeStaleTemporaries form a pair: they share the
 * temporary infix and the flock protocol, by which a locked temporary belongs to a live writer.
 * moveToTrash builds on writeAll for its record and on moveWithoutReplacing for the item itself.
 */
#include "platform/files.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <ctime>
#include <fstream>
#include <random>
#include <sstream>

#include "platform/url_text.h"

namespace pelko::platform {

namespace fs = std::filesystem;

std::optional<std::string> readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream out;
    // An empty file makes this insertion set failbit on `out`, which is not consulted, so the
    // result is an empty string and not none.
    out << in.rdbuf();
    if (in.bad()) return std::nullopt;
    return std::move(out).str();
}

namespace {
// write may take only part of the bytes, so the rest is offered again until none is left. On
// false, errno is that of the failed write, which writeFileAtomically passes on.
bool writeAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        bytes.remove_prefix(static_cast<size_t>(n));
    }
    return true;
}
}  // namespace

namespace {
// The names of temporaries and the prefix removeStaleTemporaries looks for are both built from
// this, so they must change together.
constexpr std::string_view temporaryInfix = ".tmp-";

// A new name beside the target for its temporary file.
std::string temporaryName(const fs::path& path) {
    static constexpr char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    std::random_device random;
    std::string name = path.string() + std::string(temporaryInfix);
    for (int i = 0; i < 6; ++i) name += letters[random() % (sizeof letters - 1)];
    return name;
}
}  // namespace

// The bytes go into an unnamed file in the target's folder, held under an exclusive lock, so a
// writer killed while writing leaves nothing behind. Only once they are on disk does the file
// get a temporary name and replace the target; a writer killed between those two steps leaves
// a temporary that is no longer locked, which removeStaleTemporaries clears.
bool writeFileAtomically(const fs::path& path, std::string_view bytes, std::error_code* error) {
    auto fail = [&](int code) {
        if (error) *error = std::error_code(code, std::generic_category());
        return false;
    };
    std::error_code ec;
    fs::path folder = path.has_parent_path() ? path.parent_path() : fs::path(".");
    // `ec` is not looked at: if the folder is still missing, the open and then mkostemp fail, and
    // the latter's errno reaches the caller.
    fs::create_directories(folder, ec);
    std::string tmp;
    // The target ends up as this new file, so its mode is at most 0600 whatever the old one had,
    // and a link at `path` is itself replaced.
    int fd = ::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    bool named = fd < 0;
    if (named) {  // a file system without unnamed files
        tmp = path.string() + std::string(temporaryInfix) + "XXXXXX";
        fd = mkostemp(tmp.data(), O_CLOEXEC);
        if (fd < 0) return fail(errno);
    }
    ::flock(fd, LOCK_EX);
    bool ok = writeAll(fd, bytes) && ::fsync(fd) == 0;
    int code = ok ? 0 : errno;
    if (ok && !named) {
        // An unnamed file is reached through its /proc entry; AT_SYMLINK_FOLLOW makes linkat link
        // the file itself and not that entry.
        std::string self = "/proc/self/fd/" + std::to_string(fd);
        for (int attempt = 0; attempt < 8; ++attempt) {
            tmp = temporaryName(path);
            ok = ::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, tmp.c_str(), AT_SYMLINK_FOLLOW) == 0;
            if (ok || errno != EEXIST) break;
        }
        // With no link made, `tmp` may be the name of another writer's file, so it is emptied to
        // keep the unlink below off it.
        if (!ok) code = errno, tmp.clear();
    }
    if (ok && ::rename(tmp.c_str(), path.c_str()) != 0) ok = false, code = errno;
    if (!ok && !tmp.empty()) ::unlink(tmp.c_str());
    if (::close(fd) != 0 && ok) ok = false, code = errno;
    return ok || fail(code);
}

void removeStaleTemporaries(const fs::path& path) {
    std::error_code ec;
    const std::string prefix = path.filename().string() + std::string(temporaryInfix);
    fs::path folder = path.has_parent_path() ? path.parent_path() : fs::path(".");
    for (auto it = fs::directory_iterator(folder, ec); !ec && it != fs::directory_iterator(); it.increment(ec)) {
        const fs::path& candidate = it->path();
        if (!candidate.filename().string().starts_with(prefix)) continue;
        int fd = ::open(candidate.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
        if (fd < 0) continue;
        // A live writer holds its lock until the file has its final name.
        struct stat opened, named;
        // The lock is tried without waiting, so a live writer's file is passed over. The name may
        // lead to another file since the open, so device and inode must still match before it is
        // removed.
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::fstat(fd, &opened) == 0 &&
            ::lstat(candidate.c_str(), &named) == 0 && opened.st_ino == named.st_ino && opened.st_dev == named.st_dev)
            ::unlink(candidate.c_str());
        ::close(fd);
    }
}

bool appendToFile(const fs::path& path, std::string_view bytes) {
    int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    bool ok = writeAll(fd, bytes);
    ::close(fd);
    return ok;
}

namespace {
constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
}

// Three bytes become four letters, and a shorter tail is padded: 4 bytes give (4 + 2) / 3 * 4 = 8
// characters, prefilled with '=' so that the padding needs no writing.
std::string base64Encode(std::string_view in) {
    // Written in place: covers of a megabyte pass through here on every track change.
    std::string out((in.size() + 2) / 3 * 4, '=');
    auto* src = reinterpret_cast<const unsigned char*>(in.data());
    char* dst = out.data();
    size_t i = 0;
    for (; i + 2 < in.size(); i += 3, dst += 4) {
        // "foo" is 0x666F6F, whose six-bit groups 25, 38, 61 and 47 spell "Zm9v".
        uint32_t v = (uint32_t{src[i]} << 16) | (uint32_t{src[i + 1]} << 8) | src[i + 2];
        dst[0] = kAlphabet[v >> 18];
        dst[1] = kAlphabet[(v >> 12) & 63];
        dst[2] = kAlphabet[(v >> 6) & 63];
        dst[3] = kAlphabet[v & 63];
    }
    if (size_t rest = in.size() - i; rest > 0) {
        // With one byte left, "f" gives the groups 25 and 32, so "Zg" and the two prefilled '='.
        uint32_t v = (uint32_t{src[i]} << 16) | (rest == 2 ? uint32_t{src[i + 1]} << 8 : 0);
        dst[0] = kAlphabet[v >> 18];
        dst[1] = kAlphabet[(v >> 12) & 63];
        if (rest == 2) dst[2] = kAlphabet[(v >> 6) & 63];
    }
    return out;
}

// Collects six bits a letter and takes a byte off whenever eight are there. Once a '=' is met, a
// further letter is refused. Missing padding is accepted: "Zg" gives 12 bits, of which 8 make "f"
// and 4 are dropped.
std::optional<std::string> base64Decode(std::string_view text) {
    static const auto table = [] {
        std::array<int8_t, 256> t{};
        t.fill(-1);
        for (int i = 0; i < 64; ++i) t[static_cast<unsigned char>(kAlphabet[i])] = static_cast<int8_t>(i);
        return t;
    }();
    std::string out;
    uint32_t acc = 0;
    int bits = 0;
    size_t pad = 0;
    for (char c : text) {
        if (c == '=') {
            ++pad;
            continue;
        }
        if (c == '\n' || c == '\r' || c == ' ') continue;
        if (pad) return std::nullopt;
        int v = table[static_cast<unsigned char>(c)];
        if (v < 0) return std::nullopt;
        acc = (acc << 6) | static_cast<uint32_t>(v);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out += static_cast<char>((acc >> bits) & 0xFF);
        }
    }
    if (pad > 2) return std::nullopt;
    return out;
}

std::optional<size_t> extendedAttributeSize(const fs::path& path, const std::string& name) {
    // A size of 0 asks only for the value's length; an empty value gives 0, not none.
    ssize_t n = getxattr(path.c_str(), name.c_str(), nullptr, 0);
    if (n < 0) return std::nullopt;
    return size_t(n);
}

// Only the last extension goes behind the number: "a.tar.gz" becomes "a.tar 2.gz". Nothing is
// created, so the name can still be taken before the caller uses it.
fs::path freePath(const fs::path& folder, const std::string& name) {
    fs::path candidate = folder / name;
    const fs::path n(name);
    const std::string stem = n.stem().string(), ext = n.extension().string();
    std::error_code ec;
    for (int i = 2; fs::exists(fs::symlink_status(candidate, ec)); ++i)
        candidate = folder / (stem + " " + std::to_string(i) + ext);
    return candidate;
}

bool moveWithoutReplacing(const fs::path& from, const fs::path& to, std::error_code* error) {
    auto fail = [&](int code) {
        if (error) *error = std::error_code(code, std::generic_category());
        return false;
    };
    // The check for an existing target and the rename are one step in the kernel, so nothing can
    // slip in between.
    if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
    if (errno != EXDEV) return fail(errno);
    // Another filesystem: a copy that refuses an existing target, then the original goes.
    std::error_code ec;
    if (!fs::copy_file(from, to, fs::copy_options::none, ec)) return fail(ec ? ec.value() : EEXIST);
    if (!fs::remove(from, ec)) {
        fs::remove(to, ec);
        return fail(EACCES);
    }
    return true;
}

bool moveToTrash(const fs::path& item) {
    std::error_code ec;
    const fs::path source = fs::absolute(item, ec);
    if (ec || !fs::exists(fs::symlink_status(source, ec))) return false;
    const char* data = std::getenv("XDG_DATA_HOME");
    const char* home = std::getenv("HOME");
    fs::path trash =
        data && *data ? fs::path(data) / "Trash" : fs::path(home ? home : "/") / ".local" / "share" / "Trash";
    fs::create_directories(trash / "files", ec);
    fs::create_directories(trash / "info", ec);
    // The name is claimed by its info file first, so two trashings never meet.
    std::string name = source.filename().string();
    fs::path info;
    for (int n = 1;; ++n) {
        std::string candidate = n == 1 ? name : name + "." + std::to_string(n);
        info = trash / "info" / (candidate + ".trashinfo");
        // O_EXCL makes the open fail when the name is taken, and the next is tried: "a.txt",
        // "a.txt.2", "a.txt.3".
        int fd = open(info.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd >= 0) {
            time_t now = time(nullptr);
            tm local{};
            localtime_r(&now, &local);
            char when[32];
            strftime(when, sizeof when, "%Y-%m-%dT%H:%M:%S", &local);
            std::string text =
                "[Trash Info]\nPath=" + percentEncoded(source.string(), "/") + "\nDeletionDate=" + when + "\n";
            bool written = writeAll(fd, text);
            close(fd);
            if (!written) {
                fs::remove(info, ec);
                return false;
            }
            name = candidate;
            break;
        }
        // Only a taken name is worth another try; the bound ends the loop after 1001 names.
        if (errno != EEXIST || n > 1000) return false;
    }
    const fs::path target = trash / "files" / name;
    if (moveWithoutReplacing(source, target)) return true;
    // Another filesystem holding a folder: copied whole, then the original goes.
    fs::copy(source, target, fs::copy_options::recursive | fs::copy_options::copy_symlinks, ec);
    if (!ec) fs::remove_all(source, ec);
    if (ec) {
        fs::remove_all(target, ec);
        fs::remove(info, ec);
        return false;
    }
    return true;
}

bool setExtendedAttribute(const fs::path& path, const std::string& name, std::string_view value,
                          std::error_code* error) {
    // Flags of 0 create the attribute or replace its value.
    if (setxattr(path.c_str(), name.c_str(), value.data(), value.size(), 0) == 0) return true;
    if (error) *error = std::error_code(errno, std::generic_category());
    return false;
}

}  // namespace pelko::platform
