#include "platform/linux/glib_main_loop.h"

#include <glib.h>

#include <utility>

namespace pelko::platform {

namespace {

unsigned toLoop(gushort events) {
    unsigned out = 0;
    if (events & (G_IO_IN | G_IO_PRI)) out |= fileReadable;
    if (events & G_IO_OUT) out |= fileWritable;
    return out;
}

gushort toGLib(unsigned ready) {
    gushort out = 0;
    if (ready & fileReadable) out |= G_IO_IN;
    if (ready & fileWritable) out |= G_IO_OUT;
    if (ready & fileHangup) out |= G_IO_HUP;
    if (ready & fileError) out |= G_IO_ERR;
    return out;
}

}  // namespace

GLibMainLoop::GLibMainLoop(RunLoop& loop) : loop_(loop), context_(g_main_context_default()) {
    g_main_context_acquire(context_);
    fds_.resize(8);
    arm();
}

GLibMainLoop::~GLibMainLoop() {
    watches_.clear();
    timer_.cancel();
    g_main_context_release(context_);
}

// Prepares the context and waits for what it asks: its descriptors and its next timeout.
void GLibMainLoop::arm() {
    bool readyNow = g_main_context_prepare(context_, &priority_);
    gint timeout = -1;
    gint count;
    while ((count = g_main_context_query(context_, priority_, &timeout, fds_.data(), gint(fds_.size()))) >
           gint(fds_.size()))
        fds_.resize(size_t(count));
    count_ = size_t(count);
    // A descriptor may be listed more than once: one watch waits for what any entry wants.
    std::map<int, unsigned> wanted;
    for (size_t i = 0; i < count_; ++i) wanted[fds_[i].fd] |= toLoop(fds_[i].events);
    for (auto it = watches_.begin(); it != watches_.end();) {
        if (wanted.contains(it->first)) {
            ++it;
            continue;
        }
        wanted_.erase(it->first);
        it = watches_.erase(it);
    }
    for (const auto& [fd, events] : wanted) {
        auto known = wanted_.find(fd);
        if (known != wanted_.end() && known->second == events) continue;
        wanted_[fd] = events;
        watches_[fd] = loop_.watchFile(fd, events, [this, fd = fd](unsigned ready) { wake(fd, ready); });
    }
    if (readyNow || timeout == 0) {
        // A source is ready already (an idle, a due timeout): turn on the loop's next pass.
        timer_.cancel();
        if (std::exchange(posted_, true)) return;
        std::weak_ptr<int> life = life_;
        loop_.post([this, life] {
            if (life.expired()) return;
            posted_ = false;
            turn();
        });
    } else if (timeout > 0) {
        timer_ = loop_.schedule(timeout / 1000.0, [this] { turn(); });
    } else {
        timer_.cancel();
    }
}

void GLibMainLoop::wake(int fd, unsigned ready) {
    ready_[fd] |= ready;
    turn();
}

void GLibMainLoop::turn() {
    // A dispatch that turns the run loop itself (a nested wait): the outer turn takes it up.
    if (turning_) return;
    turning_ = true;
    timer_.cancel();
    for (size_t i = 0; i < count_; ++i) {
        auto r = ready_.find(fds_[i].fd);
        fds_[i].revents = r == ready_.end() ? 0 : gushort(toGLib(r->second) & (fds_[i].events | G_IO_HUP | G_IO_ERR));
    }
    ready_.clear();
    if (g_main_context_check(context_, priority_, fds_.data(), gint(count_))) {
        g_main_context_dispatch(context_);
        ++dispatches_;
    }
    turning_ = false;
    arm();
}

}  // namespace pelko::platform
