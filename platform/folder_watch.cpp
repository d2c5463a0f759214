/*
 * Turns inotify events on one folder into calls of `changed`. start gives the loop a callback with
 * a bare pointer to the watch, so the caller must hold the watch for as long as it wants notices;
 * drain empties the queue and then calls once.
 */
#include "platform/folder_watch.h"

#include <sys/inotify.h>
#include <unistd.h>

namespace pelko::platform {

std::unique_ptr<FolderWatch> FolderWatch::start(RunLoop& loop, const std::filesystem::path& folder,
                                                std::function<void()> changed) {
    int fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (fd < 0) return nullptr;
    const uint32_t mask =
        IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;
    if (inotify_add_watch(fd, folder.c_str(), mask) < 0) {
        close(fd);
        return nullptr;
    }
    std::unique_ptr<FolderWatch> watch(new FolderWatch);
    watch->fd_ = fd;
    watch->changed_ = std::move(changed);
    watch->readable_ = loop.watchReadable(fd, [w = watch.get()] { w->drain(); });
    return watch;
}

FolderWatch::~FolderWatch() {
    // Cancelled before the close, so that the loop is not left watching a closed or reused
    // descriptor number.
    readable_.cancel();
    if (fd_ >= 0) close(fd_);
}

void FolderWatch::drain() {
    alignas(inotify_event) char buffer[4096];
    bool any = false;
    while (::read(fd_, buffer, sizeof buffer) > 0) any = true;
    // One call for a burst: the watchers look at the listing, not at the events.
    if (any && changed_) changed_();
}

}  // namespace pelko::platform
