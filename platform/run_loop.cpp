#include "platform/run_loop.h"

#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <limits>
#include <map>
#include <mutex>
#include <optional>
#include <queue>
#include <vector>

namespace pelko {

Date platform::systemNow() {
    using namespace std::chrono;
    return duration<double>(system_clock::now().time_since_epoch()).count();
}

double platform::systemUptime() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

}  // namespace pelko

namespace pelko::platform {

namespace {

struct TimerEntry final : Cancellable::Entry {
    RunLoop::Task task;
    double fireAt = 0;
    double interval = 0;  // 0: once
    uint64_t round = 0;   // of a reusable timer: which of its schedulings is the one in force
    bool cancelled = false;
    bool fired = false;
    void cancel() override { cancelled = true; }
    bool active() const override { return !cancelled && (!fired || interval > 0); }
};

struct WatchEntry;

}  // namespace

class RunLoopCore {
public:
    explicit RunLoopCore(bool manual) : manual_(manual) {
        epoll_ = epoll_create1(EPOLL_CLOEXEC);
        wake_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        epoll_event ev{};
        ev.events = EPOLLIN;
        ev.data.fd = wake_;
        epoll_ctl(epoll_, EPOLL_CTL_ADD, wake_, &ev);
        if (manual_) {
            virtualUptime_ = 1000;
        }
    }
    ~RunLoopCore();

    bool manual_;
    RunLoop::Counters counters_;
    int epoll_ = -1;
    int wake_ = -1;
    bool quit_ = false;

    std::mutex postMutex_;
    std::vector<RunLoop::Task> posted_;
    bool waiting_ = false;  // in a wait that another thread's post must end
    bool woken_ = false;    // the descriptor is written for this wait

    struct Due {
        double at;
        uint64_t seq;
        std::shared_ptr<TimerEntry> timer;
        uint64_t round;  // a reusable timer's earlier schedulings no longer count
        bool stale() const { return timer->cancelled || round != timer->round; }
        bool operator>(const Due& o) const { return at != o.at ? at > o.at : seq > o.seq; }
    };
    std::priority_queue<Due, std::vector<Due>, std::greater<>> timers_;
    uint64_t seq_ = 0;

    std::map<int, std::shared_ptr<WatchEntry>> watches_;

    double virtualUptime_ = 0;
    double wallOffset_ = 0;  // manual: now = wallOffset_ + uptime

    double uptime() const { return manual_ ? virtualUptime_ : systemUptime(); }
    Date now() const { return manual_ ? wallOffset_ + virtualUptime_ : systemNow(); }

    // Only a loop that waits, or is about to, needs its descriptor written: one that is
    // running runs the new task before it waits again (posts from its own thread are of that kind).
    void post(RunLoop::Task t) {
        bool wake = false;
        {
            std::lock_guard lock(postMutex_);
            posted_.push_back(std::move(t));
            if (waiting_ && !woken_) {
                wake = woken_ = true;
                ++counters_.wakeUps;
            }
        }
        if (!wake) return;
        uint64_t one = 1;
        [[maybe_unused]] auto n = write(wake_, &one, sizeof one);
    }

    std::shared_ptr<TimerEntry> addTimer(double delay, double interval, RunLoop::Task t) {
        auto e = std::make_shared<TimerEntry>();
        e->task = std::move(t);
        e->interval = interval > 0 ? std::max(interval, 1e-6) : 0;
        e->fireAt = uptime() + std::max(delay, 0.0);
        timers_.push(Due{e->fireAt, seq_++, e, 0});
        return e;
    }

    // Sets a one-off timer's entry going again from now, in place of where it stood.
    void reschedule(const std::shared_ptr<TimerEntry>& e, double delay) {
        ++e->round;
        e->cancelled = e->fired = false;
        e->fireAt = uptime() + std::max(delay, 0.0);
        timers_.push(Due{e->fireAt, seq_++, e, e->round});
    }

    // Runs the tasks posted so far (not those they post). True when any ran.
    bool drainPosted() {
        std::vector<RunLoop::Task> batch;
        {
            std::lock_guard lock(postMutex_);
            if (posted_.empty()) return false;
            batch.swap(posted_);
        }
        for (auto& t : batch) {
            ++counters_.tasks;
            if (t) t();
        }
        batch.clear();
        // The buffer serves the next posts, unless a task's own turn of the loop took it.
        std::lock_guard lock(postMutex_);
        if (posted_.capacity() == 0) posted_.swap(batch);
        return true;
    }

    bool hasPosted() {
        std::lock_guard lock(postMutex_);
        return !posted_.empty();
    }

    // Next live timer's time, dropping cancelled ones.
    std::optional<double> nextTimer() {
        while (!timers_.empty() && timers_.top().stale()) timers_.pop();
        if (timers_.empty()) return std::nullopt;
        return timers_.top().at;
    }

    // Fires one timer due at or before `limit`. True when one fired.
    bool fireOneDue(double limit) {
        auto next = nextTimer();
        if (!next || *next > limit) return false;
        Due due = timers_.top();
        timers_.pop();
        auto& e = due.timer;
        if (e->interval > 0) {
            double at = e->fireAt + e->interval;
            double t = uptime();
            if (at <= t) at += std::ceil((t - at) / e->interval) * e->interval;
            if (at <= t) at += e->interval;
            e->fireAt = at;
            timers_.push(Due{at, seq_++, e, e->round});
        } else {
            e->fired = true;
        }
        auto keep = e;  // the task may cancel its own timer
        ++counters_.timerFires;
        if (keep->task) keep->task();
        return true;
    }

    // Waits up to timeoutMs (0: poll) for files and posts; dispatches ready watches.
    bool pollFiles(int timeoutMs);

    // Removes the descriptor's watch, or only `entry` when one is named (a replaced watch
    // that is cancelled later must not take its successor with it).
    void removeWatch(int fd, const WatchEntry* entry = nullptr) {
        auto it = watches_.find(fd);
        if (it == watches_.end() || (entry && it->second.get() != entry)) return;
        epoll_ctl(epoll_, EPOLL_CTL_DEL, fd, nullptr);
        watches_.erase(it);
    }

    static constexpr double forever = std::numeric_limits<double>::infinity();

    // One turn of the loop: posted tasks, due timers, then files, waited for until the uptime
    // `until` or the next timer (the system loop; the manual one never waits). The wait is
    // worked out after the tasks and timers, which may have posted or set timers themselves:
    // a turn that ran something need not look at the files once more before it waits.
    // True when anything ran.
    bool turn(double until) {
        bool ran = drainPosted();
        while (fireOneDue(uptime())) ran = true;
        int waitMs = 0;
        if (!manual_ && !hasPosted()) {
            double end = until;
            if (auto next = nextTimer()) end = std::min(end, *next);
            constexpr double longest = 24 * 3600;  // a day's milliseconds still fit the wait
            if (end == forever)
                waitMs = -1;
            else
                waitMs = static_cast<int>(std::ceil(std::clamp(end - uptime(), 0.0, longest) * 1000));
        }
        ran |= pollFiles(waitMs);
        return ran;
    }
};

namespace {
struct WatchEntry final : Cancellable::Entry {
    RunLoopCore* core = nullptr;
    int fd = -1;
    std::function<void(unsigned)> task;
    bool cancelled = false;
    void cancel() override {
        if (cancelled) return;
        cancelled = true;
        if (core) core->removeWatch(fd, this);  // may destroy *this: nothing after
    }
    bool active() const override { return !cancelled; }
};
}  // namespace

RunLoopCore::~RunLoopCore() {
    for (auto& [fd, w] : watches_) w->core = nullptr;
    watches_.clear();
    if (epoll_ >= 0) close(epoll_);
    if (wake_ >= 0) close(wake_);
}

bool RunLoopCore::pollFiles(int timeoutMs) {
    epoll_event events[32];
    if (timeoutMs != 0) {
        std::lock_guard lock(postMutex_);
        if (posted_.empty())
            waiting_ = true;
        else
            timeoutMs = 0;
    }
    if (!manual_) ++counters_.waits;
    int n = epoll_wait(epoll_, events, 32, timeoutMs);
    if (waiting_) {
        std::lock_guard lock(postMutex_);
        waiting_ = woken_ = false;
    }
    if (n < 0) return false;
    bool ran = false;
    for (int i = 0; i < n; ++i) {
        int fd = events[i].data.fd;
        if (fd == wake_) {
            uint64_t v;
            [[maybe_unused]] auto r = read(wake_, &v, sizeof v);
            continue;
        }
        auto it = watches_.find(fd);
        if (it == watches_.end()) continue;
        auto keep = it->second;
        if (!keep->cancelled && keep->task) {
            unsigned ready = 0;
            if (events[i].events & EPOLLIN) ready |= fileReadable;
            if (events[i].events & EPOLLOUT) ready |= fileWritable;
            if (events[i].events & (EPOLLHUP | EPOLLRDHUP)) ready |= fileHangup;
            if (events[i].events & EPOLLERR) ready |= fileError;
            ++counters_.fileWakes;
            keep->task(ready);
            ran = true;
        }
    }
    return ran;
}

// --- RunLoop ---

namespace {
RunLoop* installedMain = nullptr;
}

RunLoop::RunLoop(std::unique_ptr<RunLoopCore> core) : core_(std::move(core)) {}
RunLoop::~RunLoop() {
    if (installedMain == this) installedMain = nullptr;
}

RunLoop& RunLoop::main() {
    if (installedMain) return *installedMain;
    static SystemRunLoop systemLoop;
    return systemLoop;
}

void RunLoop::setMain(RunLoop* loop) {
    installedMain = loop;
}

void RunLoop::post(Task task) {
    core_->post(std::move(task));
}

RunLoop::Counters RunLoop::counters() const {
    std::lock_guard lock(core_->postMutex_);
    return core_->counters_;
}

void RunLoop::after(double seconds, Task task) {
    core_->addTimer(seconds, 0, std::move(task));
}

Cancellable RunLoop::schedule(double seconds, Task task) {
    return Cancellable(core_->addTimer(seconds, 0, std::move(task)));
}

Cancellable RunLoop::repeating(double interval, Task task, double /*tolerance*/) {
    return Cancellable(core_->addTimer(interval, interval, std::move(task)));
}

Cancellable RunLoop::watchReadable(int fd, Task task) {
    return watchFile(fd, fileReadable, [task = std::move(task)](unsigned) {
        if (task) task();
    });
}

Cancellable RunLoop::watchFile(int fd, unsigned events, std::function<void(unsigned)> task) {
    core_->removeWatch(fd);
    auto w = std::make_shared<WatchEntry>();
    w->core = core_.get();
    w->fd = fd;
    w->task = std::move(task);
    epoll_event ev{};
    ev.events = EPOLLRDHUP;
    if (events & fileReadable) ev.events |= EPOLLIN;
    if (events & fileWritable) ev.events |= EPOLLOUT;
    ev.data.fd = fd;
    if (epoll_ctl(core_->epoll_, EPOLL_CTL_ADD, fd, &ev) != 0) {
        w->cancelled = true;
        return Cancellable(std::weak_ptr<Cancellable::Entry>(w));  // expires at once
    }
    core_->watches_[fd] = w;
    return Cancellable(w);
}

Date RunLoop::now() const {
    return core_->now();
}
double RunLoop::uptime() const {
    return core_->uptime();
}

void RunLoop::quit() {
    core_->quit_ = true;
    core_->post({});
}

bool RunLoop::runUntil(Date date) {
    auto& c = *core_;
    c.quit_ = false;
    if (c.manual_) {
        static_cast<ManualRunLoop*>(this)->advance(std::max(0.0, date - now()));
        return !c.quit_;
    }
    while (!c.quit_) {
        double left = date - now();
        if (left <= 0) {
            c.turn(-RunLoopCore::forever);
            break;
        }
        c.turn(c.uptime() + left);
    }
    return !c.quit_;
}

void RunLoop::run() {
    auto& c = *core_;
    c.quit_ = false;
    if (c.manual_) {
        static_cast<ManualRunLoop*>(this)->runUntilIdle();
        return;
    }
    while (!c.quit_) c.turn(RunLoopCore::forever);
}

bool RunLoop::runWhileWaiting(const std::function<bool()>& done, double timeoutSeconds) {
    Date deadline = now() + timeoutSeconds;
    while (!done()) {
        if (now() >= deadline) return done();
        if (!runUntil(std::min(deadline, now() + 0.01))) return done();
    }
    return true;
}

// --- ReusableTimer ---

ReusableTimer::ReusableTimer(RunLoop& loop, std::function<void()> task) : loop_(loop) {
    auto e = std::make_shared<TimerEntry>();
    e->task = std::move(task);
    e->fired = true;  // not scheduled yet
    entry_ = std::move(e);
}

void ReusableTimer::schedule(double seconds) {
    loop_.core_->reschedule(std::static_pointer_cast<TimerEntry>(entry_), seconds);
}

void ReusableTimer::cancel() {
    entry_->cancel();
}

// --- SystemRunLoop ---

SystemRunLoop::SystemRunLoop() : RunLoop(std::make_unique<RunLoopCore>(false)) {}

// --- ManualRunLoop ---

ManualRunLoop::ManualRunLoop(Date start) : RunLoop(std::make_unique<RunLoopCore>(true)) {
    core_->wallOffset_ = start - core_->virtualUptime_;
}

void ManualRunLoop::runUntilIdle() {
    auto& c = *core_;
    // Bounded so that a task that keeps posting itself cannot hang a test.
    for (int i = 0; i < 100000 && !c.quit_; ++i) {
        if (!c.turn(-RunLoopCore::forever)) return;
    }
}

void ManualRunLoop::advance(double seconds) {
    auto& c = *core_;
    double target = c.virtualUptime_ + std::max(0.0, seconds);
    runUntilIdle();
    while (!c.quit_) {
        auto next = c.nextTimer();
        if (!next || *next > target) break;
        c.virtualUptime_ = std::max(c.virtualUptime_, *next);
        runUntilIdle();
    }
    c.virtualUptime_ = std::max(c.virtualUptime_, target);
    runUntilIdle();
}

void ManualRunLoop::setWallDate(Date date) {
    core_->wallOffset_ = date - core_->virtualUptime_;
}

bool ManualRunLoop::waitForFiles(double seconds) {
    auto& c = *core_;
    runUntilIdle();
    bool ran = c.pollFiles(static_cast<int>(std::ceil(std::max(0.0, seconds) * 1000))) || c.hasPosted();
    runUntilIdle();
    return ran;
}

bool ManualRunLoop::waitForPosts(const std::function<bool()>& done, double realSeconds) {
    double deadline = systemUptime() + realSeconds;
    for (;;) {
        runUntilIdle();
        if (done()) return true;
        double left = deadline - systemUptime();
        if (left <= 0) return false;
        waitForFiles(std::min(left, 0.1));
    }
}

}  // namespace pelko::platform
