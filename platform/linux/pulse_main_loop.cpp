#include "platform/linux/pulse_main_loop.h"

#include <poll.h>
#include <pulse/mainloop-api.h>
#include <sys/time.h>

#include <algorithm>
#include <cmath>
#include <ctime>
#include <map>
#include <unordered_map>
#include <utility>
#include <vector>

namespace pelko::platform {

namespace {

// libpulse marks a time on the monotonic clock with this bit in tv_usec (its own loop asks
// for that; with another loop it passes wall-clock times, but both are understood here).
constexpr long monotonicBit = 1L << 30;

struct Io {
    PulseMainLoop::Impl* owner;
    int fd;
    unsigned events;  // pa_io_event_flags_t
    pa_io_event_cb_t callback;
    void* userdata;
    pa_io_event_destroy_cb_t destroy = nullptr;
    bool dead = false;
};

struct Time {
    PulseMainLoop::Impl* owner;
    pa_time_event_cb_t callback;
    void* userdata;
    pa_time_event_destroy_cb_t destroy = nullptr;
    timeval when{};
    Cancellable timer;
    bool dead = false;
};

struct Defer {
    PulseMainLoop::Impl* owner;
    pa_defer_event_cb_t callback;
    void* userdata;
    pa_defer_event_destroy_cb_t destroy = nullptr;
    bool enabled = true;
    bool queued = false;
    bool dead = false;
};

unsigned toLoop(unsigned pulse) {
    unsigned out = 0;
    if (pulse & PA_IO_EVENT_INPUT) out |= fileReadable;
    if (pulse & PA_IO_EVENT_OUTPUT) out |= fileWritable;
    return out;
}

unsigned toPulse(unsigned ready) {
    unsigned out = 0;
    if (ready & fileReadable) out |= PA_IO_EVENT_INPUT;
    if (ready & fileWritable) out |= PA_IO_EVENT_OUTPUT;
    if (ready & fileHangup) out |= PA_IO_EVENT_HANGUP;
    if (ready & fileError) out |= PA_IO_EVENT_ERROR;
    return out;
}

// Seconds from now until the time libpulse named, on the clock it named.
double secondsUntil(const timeval& tv) {
    bool monotonic = tv.tv_usec & monotonicBit;
    double at = double(tv.tv_sec) + double(tv.tv_usec & ~monotonicBit) / 1e6;
    timespec now{};
    clock_gettime(monotonic ? CLOCK_MONOTONIC : CLOCK_REALTIME, &now);
    return at - (double(now.tv_sec) + double(now.tv_nsec) / 1e9);
}

}  // namespace

struct PulseMainLoop::Impl {
    explicit Impl(RunLoop& l) : loop(l) {
        api.userdata = this;
        api.io_new = ioNew;
        api.io_enable = ioEnable;
        api.io_free = ioFree;
        api.io_set_destroy = ioSetDestroy;
        api.time_new = timeNew;
        api.time_restart = timeRestart;
        api.time_free = timeFree;
        api.time_set_destroy = timeSetDestroy;
        api.defer_new = deferNew;
        api.defer_enable = deferEnable;
        api.defer_free = deferFree;
        api.defer_set_destroy = deferSetDestroy;
        api.quit = [](pa_mainloop_api*, int) {};  // the run loop is not libpulse's to end
    }

    ~Impl() {
        // Like libpulse's own loop: whatever is left is freed with its destroy callback.
        auto left = std::move(files);
        for (auto& [fd, f] : left) {
            f.watch.cancel();
            for (auto& e : f.ios) {
                if (std::exchange(e->dead, true)) continue;
                if (e->destroy) e->destroy(&api, reinterpret_cast<pa_io_event*>(e.get()), e->userdata);
            }
        }
        auto times = std::move(liveTimes);
        for (auto& [raw, e] : times) {
            e->dead = true;
            e->timer.cancel();
            if (e->destroy) e->destroy(&api, reinterpret_cast<pa_time_event*>(raw), e->userdata);
        }
        auto leftDefers = std::move(defers);
        for (auto& e : leftDefers) {
            e->dead = true;
            if (e->destroy) e->destroy(&api, reinterpret_cast<pa_defer_event*>(e.get()), e->userdata);
        }
    }

    RunLoop& loop;
    pa_mainloop_api api{};

    // libpulse may watch one descriptor through several io events: one run-loop watch per
    // descriptor waits for what any of them wants. An event freed while its descriptor's
    // callbacks run stays in the list, dead, until they are done.
    struct FileWatch {
        std::vector<std::unique_ptr<Io>> ios;
        unsigned events = ~0u;
        int dispatching = 0;      // dispatches of the descriptor under way (nested loops make more)
        bool askedAgain = false;  // an event made or enabled for input while dispatching
        Cancellable watch;
        bool live() const {
            return std::any_of(ios.begin(), ios.end(), [](const auto& e) { return !e->dead; });
        }
    };
    std::map<int, FileWatch> files;
    // Freed io events, for the next io_new: libpulse's channels free theirs and make another
    // around every read, and a freed event stays valid memory as long as the loop.
    std::vector<std::unique_ptr<Io>> spareIos;
    std::unordered_map<Time*, std::shared_ptr<Time>> liveTimes;
    std::vector<std::shared_ptr<Defer>> defers;  // live, in the order they were made (a few)

    template <class T>
    static std::shared_ptr<T> find(std::unordered_map<T*, std::shared_ptr<T>>& live, T* raw) {
        auto it = live.find(raw);
        return it == live.end() ? nullptr : it->second;
    }

    void rewatch(int fd) {
        auto it = files.find(fd);
        if (it == files.end()) return;
        auto& f = it->second;
        if (!f.live()) {
            // libpulse frees a descriptor's last event and makes a new one in the same callback
            // around each read: the watch stays while that callback runs, and goes after it
            // only if nothing took it up.
            if (f.dispatching == 0) files.erase(it);
            return;
        }
        unsigned wanted = 0;
        for (auto& e : f.ios)
            if (!e->dead) wanted |= toLoop(e->events);
        if (wanted == f.events && f.watch.isActive()) return;
        f.events = wanted;
        // Hangups and errors come whatever is asked, as libpulse's own loop has them.
        f.watch = loop.watchFile(fd, wanted, [this, fd](unsigned ready) { dispatch(fd, ready); });
    }

    // libpulse's channels read one piece a callback and then ask again for input (a new event,
    // or the old one enabled again). A block of sound comes in several pieces at once: what has
    // come in by then is read in the same wake-up, a few pieces at most, in place of a loop turn
    // each. The deferred events enabled on the way run before each look, as they would before
    // the loop's next wait.
    static constexpr int piecesPerWake = 16;

    void dispatch(int fd, unsigned ready) {
        auto it = files.find(fd);
        if (it == files.end()) return;
        FileWatch& f = it->second;  // stays while dispatching: nothing erases it then
        unsigned flags = toPulse(ready);
        ++f.dispatching;
        for (int round = 1;; ++round) {
            f.askedAgain = false;
            // The events made by these callbacks wait for the next look at the descriptor.
            const size_t count = f.ios.size();
            for (size_t i = 0; i < count; ++i) {
                Io* e = f.ios[i].get();
                if (e->dead) continue;
                unsigned mine = flags & (e->events | PA_IO_EVENT_HANGUP | PA_IO_EVENT_ERROR);
                if (mine)
                    e->callback(&api, reinterpret_cast<pa_io_event*>(e), fd, pa_io_event_flags_t(mine), e->userdata);
            }
            if (!f.askedAgain || round == piecesPerWake) break;
            runDefers();
            flags = readyNow(f, fd);
            if (!flags) break;
        }
        if (--f.dispatching > 0) return;
        for (auto& e : f.ios)
            if (e->dead) spareIos.push_back(std::move(e));
        std::erase(f.ios, nullptr);
        if (f.ios.empty()) files.erase(fd);
    }

    // What the descriptor is ready for now of what its live events want, without waiting.
    static unsigned readyNow(const FileWatch& f, int fd) {
        unsigned wanted = 0;
        for (auto& e : f.ios)
            if (!e->dead) wanted |= e->events;
        if (!(wanted & (PA_IO_EVENT_INPUT | PA_IO_EVENT_OUTPUT))) return 0;
        pollfd p{fd, short(((wanted & PA_IO_EVENT_INPUT) ? POLLIN : 0) | ((wanted & PA_IO_EVENT_OUTPUT) ? POLLOUT : 0)),
                 0};
        if (poll(&p, 1, 0) != 1) return 0;
        unsigned out = 0;
        if (p.revents & POLLIN) out |= PA_IO_EVENT_INPUT;
        if (p.revents & POLLOUT) out |= PA_IO_EVENT_OUTPUT;
        if (p.revents & POLLHUP) out |= PA_IO_EVENT_HANGUP;
        if (p.revents & (POLLERR | POLLNVAL)) out |= PA_IO_EVENT_ERROR;
        return out;
    }

    // Runs the deferred events enabled now, once each, in the order they were made. Each stays
    // queued for the loop's next turn as well: an enabled event runs on every turn.
    void runDefers() {
        if (std::none_of(defers.begin(), defers.end(), [](const auto& d) { return d->enabled; })) return;
        auto now = defers;  // a callback may make or free events
        for (auto& d : now) {
            if (d->dead || !d->enabled) continue;
            d->callback(&api, reinterpret_cast<pa_defer_event*>(d.get()), d->userdata);
        }
    }

    void arm(const std::shared_ptr<Time>& e, const timeval* tv) {
        e->timer.cancel();
        if (!tv) return;  // no time: disabled until restarted
        e->when = *tv;
        std::weak_ptr<Time> weak = e;
        e->timer = loop.schedule(std::max(0.0, secondsUntil(*tv)), [weak] {
            auto t = weak.lock();
            if (!t || t->dead) return;
            timeval when = t->when;
            t->callback(&t->owner->api, reinterpret_cast<pa_time_event*>(t.get()), &when, t->userdata);
        });
    }

    void queue(const std::shared_ptr<Defer>& e) {
        if (e->queued) return;
        e->queued = true;
        std::weak_ptr<Defer> weak = e;
        // Runs on every turn while enabled, as on libpulse's own loop.
        loop.post([weak] {
            auto d = weak.lock();
            if (!d) return;
            d->queued = false;
            if (d->dead || !d->enabled) return;
            d->callback(&d->owner->api, reinterpret_cast<pa_defer_event*>(d.get()), d->userdata);
            if (!d->dead && d->enabled) d->owner->queue(d);
        });
    }

    static Impl* of(pa_mainloop_api* a) { return static_cast<Impl*>(a->userdata); }

    static pa_io_event* ioNew(pa_mainloop_api* a, int fd, pa_io_event_flags_t events, pa_io_event_cb_t cb,
                              void* userdata) {
        auto* self = of(a);
        std::unique_ptr<Io> e;
        if (self->spareIos.empty()) {
            e = std::make_unique<Io>();
        } else {
            e = std::move(self->spareIos.back());
            self->spareIos.pop_back();
        }
        *e = Io{self, fd, unsigned(events), cb, userdata};
        auto* raw = e.get();
        auto& f = self->files[fd];
        f.ios.push_back(std::move(e));
        if (events & PA_IO_EVENT_INPUT) f.askedAgain = true;
        self->rewatch(fd);
        return reinterpret_cast<pa_io_event*>(raw);
    }
    static void ioEnable(pa_io_event* pe, pa_io_event_flags_t events) {
        auto* e = reinterpret_cast<Io*>(pe);
        e->events = unsigned(events);
        if (events & PA_IO_EVENT_INPUT)
            if (auto it = e->owner->files.find(e->fd); it != e->owner->files.end()) it->second.askedAgain = true;
        e->owner->rewatch(e->fd);
    }
    static void ioFree(pa_io_event* pe) {
        auto* raw = reinterpret_cast<Io*>(pe);
        if (raw->dead) return;
        auto* self = raw->owner;
        const int fd = raw->fd;
        const auto destroy = raw->destroy;
        void* const userdata = raw->userdata;
        raw->dead = true;
        if (auto it = self->files.find(fd); it != self->files.end()) {
            auto& f = it->second;
            if (f.dispatching == 0) {
                auto at = std::find_if(f.ios.begin(), f.ios.end(), [raw](const auto& e) { return e.get() == raw; });
                if (at != f.ios.end()) {
                    self->spareIos.push_back(std::move(*at));
                    f.ios.erase(at);
                }
            }
            self->rewatch(fd);
        }
        if (destroy) destroy(&self->api, pe, userdata);
    }
    static void ioSetDestroy(pa_io_event* pe, pa_io_event_destroy_cb_t cb) { reinterpret_cast<Io*>(pe)->destroy = cb; }

    static pa_time_event* timeNew(pa_mainloop_api* a, const timeval* tv, pa_time_event_cb_t cb, void* userdata) {
        auto* self = of(a);
        auto e = std::make_shared<Time>();
        e->owner = self;
        e->callback = cb;
        e->userdata = userdata;
        self->liveTimes.emplace(e.get(), e);
        self->arm(e, tv);
        return reinterpret_cast<pa_time_event*>(e.get());
    }
    static void timeRestart(pa_time_event* pe, const timeval* tv) {
        auto* raw = reinterpret_cast<Time*>(pe);
        if (auto e = find(raw->owner->liveTimes, raw)) raw->owner->arm(e, tv);
    }
    static void timeFree(pa_time_event* pe) {
        auto* raw = reinterpret_cast<Time*>(pe);
        auto* self = raw->owner;
        auto keep = find(self->liveTimes, raw);
        if (!keep) return;
        keep->dead = true;
        keep->timer.cancel();
        self->liveTimes.erase(raw);
        if (keep->destroy) keep->destroy(&self->api, pe, keep->userdata);
    }
    static void timeSetDestroy(pa_time_event* pe, pa_time_event_destroy_cb_t cb) {
        reinterpret_cast<Time*>(pe)->destroy = cb;
    }

    std::shared_ptr<Defer> findDefer(Defer* raw) const {
        auto it = std::find_if(defers.begin(), defers.end(), [raw](const auto& d) { return d.get() == raw; });
        return it == defers.end() ? nullptr : *it;
    }

    static pa_defer_event* deferNew(pa_mainloop_api* a, pa_defer_event_cb_t cb, void* userdata) {
        auto* self = of(a);
        auto e = std::make_shared<Defer>();
        e->owner = self;
        e->callback = cb;
        e->userdata = userdata;
        self->defers.push_back(e);
        self->queue(e);
        return reinterpret_cast<pa_defer_event*>(e.get());
    }
    static void deferEnable(pa_defer_event* pe, int on) {
        auto* raw = reinterpret_cast<Defer*>(pe);
        auto e = raw->owner->findDefer(raw);
        if (!e) return;
        e->enabled = on != 0;
        if (e->enabled) raw->owner->queue(e);
    }
    static void deferFree(pa_defer_event* pe) {
        auto* raw = reinterpret_cast<Defer*>(pe);
        auto* self = raw->owner;
        auto keep = self->findDefer(raw);
        if (!keep) return;
        keep->dead = true;
        std::erase(self->defers, keep);
        if (keep->destroy) keep->destroy(&self->api, pe, keep->userdata);
    }
    static void deferSetDestroy(pa_defer_event* pe, pa_defer_event_destroy_cb_t cb) {
        reinterpret_cast<Defer*>(pe)->destroy = cb;
    }
};

PulseMainLoop::PulseMainLoop(RunLoop& loop) : impl_(std::make_unique<Impl>(loop)) {}
PulseMainLoop::~PulseMainLoop() = default;

pa_mainloop_api* PulseMainLoop::api() {
    return &impl_->api;
}

}  // namespace pelko::platform
