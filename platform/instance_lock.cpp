#include "platform/instance_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace pelko::platform {

namespace fs = std::filesystem;

namespace {

InstanceLock* current = nullptr;

// One of our descriptors, other than `except`, that is an open file sharing the lock on the
// same file as `opened` (a predecessor's, kept over exec or given at the start); -1 when none.
int passedOn(const struct stat& opened, int except) {
    std::error_code ec;
    for (auto it = fs::directory_iterator("/proc/self/fd", ec); !ec && it != fs::directory_iterator();
         it.increment(ec)) {
        const std::string name = it->path().filename().string();
        char* end = nullptr;
        long n = std::strtol(name.c_str(), &end, 10);
        if (end == name.c_str() || *end || n < 0 || n == except) continue;
        const int fd = int(n);
        struct stat st;
        if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_dev != opened.st_dev || st.st_ino != opened.st_ino)
            continue;
        // Only the open file that holds the lock gets it again at once.
        if (flock(fd, LOCK_EX | LOCK_NB) == 0) return fd;
    }
    return -1;
}

}  // namespace

std::optional<fs::path> InstanceLock::userFile() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    std::error_code ec;
    if (!runtime || !*runtime || !fs::is_directory(runtime, ec)) return std::nullopt;
    return fs::path(runtime) / "pelko.lock";
}

InstanceLock::Result InstanceLock::take(const fs::path& file) {
    Result result;
    int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        result.why = file.string() + ": " + std::strerror(errno);
        return result;
    }
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno != EWOULDBLOCK) {
            result.why = file.string() + ": " + std::strerror(errno);
            ::close(fd);
            return result;
        }
        struct stat opened;
        const int kept = fstat(fd, &opened) == 0 ? passedOn(opened, fd) : -1;
        ::close(fd);
        if (kept < 0) {
            result.outcome = Outcome::heldElsewhere;
            return result;
        }
        fd = kept;
        fcntl(fd, F_SETFD, FD_CLOEXEC);  // ours now: no other child gets it
        result.passedOn = true;
    }
    result.outcome = Outcome::taken;
    result.lock.reset(new InstanceLock(fd));
    return result;
}

InstanceLock::InstanceLock(int fd) : fd_(fd) {
    current = this;
}

InstanceLock::~InstanceLock() {
    if (current == this) current = nullptr;
    ::close(fd_);
}

InstanceLock* InstanceLock::held() {
    return current;
}

void InstanceLock::passesOverExec(bool passes) {
    fcntl(fd_, F_SETFD, passes ? 0 : FD_CLOEXEC);
}

void InstanceLock::passTo(posix_spawn_file_actions_t& actions) const {
    // The same number on both sides: the child keeps it past its exec.
    posix_spawn_file_actions_adddup2(&actions, fd_, fd_);
}

}  // namespace pelko::platform
