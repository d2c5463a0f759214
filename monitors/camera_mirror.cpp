/*
 * Drives a capture session from one wish, wanted_. start leads to begin, which configures a fresh
 * session once, subscribes to its signals and starts it on the queue; status then follows those
 * signals. An error or a silent start goes to failed, which rebuilds the session and begins again
 * once before giving up. Delayed callbacks hold a weak reference to life_ and do nothing once the
 * mirror is gone.
 */
#include "monitors/camera_mirror.h"

namespace pelko {

CameraMirror::CameraMirror(platform::RunLoop& loop) : loop_(loop) {
    session = platform::CaptureSessions::shared().make(loop_);
}

CameraMirror::~CameraMirror() {
    life_.reset();
    observers_.clear();
    if (auto s = session.get()) queue_.async([s] { s->stopRunning(); });
}

void CameraMirror::setRunning(bool on) {
    // Repeating off does not push back a stop already scheduled.
    if (on == wanted_) return;
    wanted_ = on;
    if (on) {
        stopLater_.cancel();
        start();
        return;
    }
    std::weak_ptr<int> alive = life_;
    stopLater_ = loop_.schedule(stopDelay, [this, alive] {
        if (alive.lock() && !wanted_) stop();
    });
}

// Linux asks no permission: the device is granted when it opens.
void CameraMirror::start() {
    begin();
}

void CameraMirror::begin() {
    auto s = session.get();
    // Back within the stop delay, the session still runs and needs no new start.
    if (status.get() == Status::running && s->isRunning()) return;
    if (!configured_) {
        if (!s->configure()) {
            status = Status::unavailable;
            return;
        }
        configured_ = true;
        listen();
    }
    status = Status::starting;
    queue_.async([s] { s->startRunning(); });
    std::weak_ptr<int> alive = life_;
    watchdog_ = loop_.schedule(startTimeout, [this, alive] {
        if (alive.lock() && wanted_ && status.get() == Status::starting) failed();
    });
}

void CameraMirror::listen() {
    observers_.clear();
    auto& s = *session.get();
    observers_ += s.didStartRunning.subscribe([this] {
        // A start reported after the stop has gone through must not turn off back into running.
        if (!wanted_ && !stopLater_.isActive()) return;
        watchdog_.cancel();
        retried_ = false;
        status = Status::running;
    });
    observers_ += s.runtimeError.subscribe([this] { failed(); });
    observers_ += s.wasInterrupted.subscribe([this] {
        if (wanted_) status = Status::unavailable;
    });
    observers_ += s.interruptionEnded.subscribe([this] {
        if (!wanted_) return;
        retried_ = false;
        rebuild();
        if (wanted_) start();
    });
    observers_ += s.frame.subscribe([this](const std::shared_ptr<const platform::Picture>& p) { frame = p; });
}

void CameraMirror::failed() {
    watchdog_.cancel();
    if (!wanted_) return;
    // For a camera that stays silent: 4 s, a rebuild, another 4 s, then unavailable.
    if (!retried_) {
        retried_ = true;
        rebuild();
        begin();
        return;
    }
    status = Status::unavailable;
}

void CameraMirror::rebuild() {
    auto old = session.get();
    queue_.async([old] { old->stopRunning(); });
    // Late signals of the old session can no longer change the status; begin subscribes to the new
    // one because configured_ is cleared below.
    observers_.clear();
    session = platform::CaptureSessions::shared().make(loop_);
    frame = nullptr;
    configured_ = false;
}

void CameraMirror::stop() {
    watchdog_.cancel();
    stopLater_.cancel();
    // Unavailable stays as it is; only a running or starting camera goes to off.
    if (status.get() == Status::running || status.get() == Status::starting) status = Status::off;
    auto s = session.get();
    queue_.async([s] { s->stopRunning(); });
}

void CameraMirror::tryAgain() {
    retried_ = false;
    rebuild();
    if (wanted_) start();
}

namespace {
struct Cache {
    std::optional<bool> forced;
    std::optional<double> askedAt;
    bool answer = false;
};
Cache& cache() {
    static Cache c;
    return c;
}
}  // namespace

bool MacCamera::isAvailable() {
    auto& c = cache();
    if (c.forced) return *c.forced;
    double now = platform::RunLoop::main().uptime();
    if (c.askedAt && now - *c.askedAt <= 5) return c.answer;
    c.askedAt = now;
    c.answer = platform::CaptureSessions::shared().hasDevice();
    return c.answer;
}

void MacCamera::setAvailableForTesting(std::optional<bool> available) {
    // Clears the kept answer too, so lifting the fix asks the system at once.
    cache() = {};
    cache().forced = available;
}

}  // namespace pelko
