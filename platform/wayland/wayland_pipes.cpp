/*
 * Moves bytes through non-blocking descriptors from run loop watches, so neither direction blocks
 * the loop. A transfer is shared: the watch's task keeps it alive, while the timer's task refers
 * to it weakly. Progress re-arms the timer, so `quiet` bounds the silence between chunks and not
 * the whole transfer. Both functions take over the descriptor and close it when the transfer ends.
 */
#include "platform/wayland/wayland_pipes.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <utility>

namespace pelko::platform {

namespace {

// One transfer under way: it holds its own watch and timer and lets go of both at its end.
struct Transfer : std::enable_shared_from_this<Transfer> {
    RunLoop& loop;
    int fd;
    Cancellable watch, timer;
    double quiet;
    Transfer(RunLoop& l, int f, double q) : loop(l), fd(f), quiet(q) {}
    ~Transfer() {
        if (fd >= 0) ::close(fd);
    }
    void arm(std::function<void()> expired) {
        timer = loop.schedule(quiet, std::move(expired));
    }
    // The watch goes before the descriptor is closed, since the system may give the same number to
    // another file. Setting -1 keeps a second call, or the destructor, from closing that one.
    void end() {
        watch.cancel();
        timer.cancel();
        if (fd >= 0) ::close(fd);
        fd = -1;
    }
};

}  // namespace

WaylandPipe WaylandPipe::make() {
    int fds[2];
    // Close-on-exec keeps started programs from inheriting the write end, which would hold off the
    // end of the data.
    if (::pipe2(fds, O_CLOEXEC) != 0) return {};
    return {fds[0], fds[1]};
}

void readToEnd(RunLoop& loop, int fd, size_t limit, double quiet, std::function<void(std::optional<std::string>)> done) {
    if (fd < 0) {
        loop.post([done = std::move(done)] { done(std::nullopt); });
        return;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    struct Read : Transfer {
        using Transfer::Transfer;
        std::string bytes;
        size_t limit = 0;
        std::function<void(std::optional<std::string>)> done;
        void finish(std::optional<std::string> result) {
            end();
            // Taking `done` out first means it runs once at most, even if a posted failure
            // follows.
            if (auto d = std::exchange(done, nullptr)) d(std::move(result));
        }
    };
    auto r = std::make_shared<Read>(loop, fd, quiet);
    r->limit = limit;
    r->done = std::move(done);
    std::weak_ptr<Read> weak = r;
    auto expired = [weak] {
        if (auto r = weak.lock()) r->finish(std::nullopt);
    };
    r->arm(expired);
    // The watch's task holds the transfer until it ends.
    r->watch = loop.watchFile(fd, fileReadable, [r, expired](unsigned) {
        char chunk[65536];
        for (;;) {
            const ssize_t n = ::read(r->fd, chunk, sizeof chunk);
            if (n > 0) {
                // With a limit of 5, five bytes pass; a sixth drops the whole result, including
                // what was already read.
                if (r->bytes.size() + size_t(n) > r->limit) return r->finish(std::nullopt);
                r->bytes.append(chunk, size_t(n));
                r->arm(expired);
                continue;
            }
            if (n == 0) return r->finish(std::move(r->bytes));
            if (errno == EINTR) continue;
            if (errno != EAGAIN) return r->finish(std::nullopt);
            return;
        }
    });
    // Without a watch no data would be noticed; posting keeps `done` from running inside this
    // call.
    if (!r->watch.isActive()) loop.post([r] { r->finish(std::nullopt); });
}

void writeAll(RunLoop& loop, int fd, std::string bytes, double quiet) {
    if (fd < 0) return;
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    struct Write : Transfer {
        using Transfer::Transfer;
        std::string bytes;
        size_t at = 0;
    };
    auto w = std::make_shared<Write>(loop, fd, quiet);
    w->bytes = std::move(bytes);
    std::weak_ptr<Write> weak = w;
    auto expired = [weak] {
        if (auto w = weak.lock()) w->end();
    };
    w->arm(expired);
    w->watch = loop.watchFile(fd, fileWritable, [w, expired](unsigned ready) {
        if (ready & (fileError | fileHangup)) return w->end();
        // A pipe may take only part: if 65536 of 100000 bytes go, the next write starts at 65536.
        // Empty bytes skip the loop, and the reader just sees the end.
        while (w->at < w->bytes.size()) {
            const ssize_t n = ::write(w->fd, w->bytes.data() + w->at, w->bytes.size() - w->at);
            if (n > 0) {
                w->at += size_t(n);
                w->arm(expired);
                continue;
            }
            if (n < 0 && errno == EINTR) continue;
            if (n < 0 && errno == EAGAIN) return;
            return w->end();
        }
        w->end();
    });
}

}  // namespace pelko::platform
