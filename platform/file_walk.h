// A folder's regular files, found and opened without following symbolic links: for readers of
// folders that other programs fill (the AI tools' session logs). The folder itself may be
// reached through links in its own path; inside it, a link is neither descended nor opened,
// so a walk never leaves the folder and never loops.
//
//   walkFiles(root, [](std::string_view name) { return name.ends_with(".log"); },
//             [](const WalkedFile& f) { if (auto file = f.open()) ...; });
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/clock.h"

namespace pelko::platform {

// A file open for reading only. Move-only; closes when it goes.
class ReadOnlyFile {
public:
    ReadOnlyFile() = default;
    explicit ReadOnlyFile(int fd) : fd_(fd) {}
    ReadOnlyFile(ReadOnlyFile&& o) noexcept : fd_(o.fd_) { o.fd_ = -1; }
    ReadOnlyFile& operator=(ReadOnlyFile&& o) noexcept;
    ReadOnlyFile(const ReadOnlyFile&) = delete;
    ReadOnlyFile& operator=(const ReadOnlyFile&) = delete;
    ~ReadOnlyFile();

    // Opens a regular file by path (links followed), read-only; nothing for anything else.
    static std::optional<ReadOnlyFile> open(const std::filesystem::path& path);

    // Up to `size` bytes from `offset`: the count read, 0 at the end, -1 on failure.
    long long readAt(uint64_t offset, char* into, size_t size) const;

    struct Status {
        Date modified = 0;
        uint64_t size = 0;
    };
    // The open file's own date and size (it may have been replaced at its path since).
    std::optional<Status> status() const;

private:
    int fd_ = -1;
};

// One regular file met on a walk; valid only during the visit.
struct WalkedFile {
    const std::string& path;  // the root's path, then the names below it joined with "/"
    Date modified = 0;
    uint64_t size = 0;
    int folder = -1;  // the open folder that holds it
    std::string_view name;

    // Opens the file read-only through its folder, refusing a link or anything but a regular
    // file that has taken its name since it was listed.
    std::optional<ReadOnlyFile> open() const;
};

// Calls `visit` for every regular file below `root` (hidden ones too) whose name `wants`, at
// most `maxDepth` folders deep; `wants` sees each name before anything else is asked of it, so
// the files it turns down cost nothing more. False when the root cannot be opened. Folders
// that cannot be read are skipped.
bool walkFiles(const std::filesystem::path& root, const std::function<bool(std::string_view name)>& wants,
               const std::function<void(const WalkedFile&)>& visit, int maxDepth = 32);

// Which folder a path leads to (links followed), so that two paths to one folder are walked once.
struct FolderIdentity {
    uint64_t device = 0, inode = 0;
    bool operator==(const FolderIdentity&) const = default;
};
std::optional<FolderIdentity> folderIdentity(const std::filesystem::path& path);

}  // namespace pelko::platform
