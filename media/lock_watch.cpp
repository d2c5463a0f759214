/*
 * Turns the session's lock and unlock messages into one published flag. Messages, the state at
 * start and the timer's findings all go through set(), which starts the repeating check on a lock
 * and cancels it on an unlock. check() then polls the session and ends a lock that staysLocked()
 * no longer upholds.
 */
#include "media/lock_watch.h"

#include <cstdlib>

#include "platform/system_log.h"

namespace pelko {

namespace {
LockWatch* installed = nullptr;
}

LockWatch::LockWatch(platform::RunLoop& loop, platform::SessionLockService& session, Copy copy)
    : loop_(loop), session_(session) {
    if (copy == Copy::test) return;
    // Messages hop to the next turn before they count, as the session's notices do.
    auto hop = [this](bool locked) {
        // The posted task may run after the watch is gone; the expired pointer then keeps it from
        // touching `this`.
        std::weak_ptr<bool> alive = alive_;
        loop_.post([this, alive, locked] {
            if (alive.lock()) set(locked);
        });
    };
    bag_ += session.heardLock.subscribe([hop] { hop(true); });
    bag_ += session.heardUnlock.subscribe([hop] { hop(false); });
    // A session locked before the subscription sends no new message, so its state is asked once.
    if (session.sessionIsLocked()) set(true);
}

void LockWatch::set(bool locked) {
    if (isLocked.get() == locked) return;
    isLocked = locked;
    timer_.cancel();
    if (!locked) return;
    lockedAt_ = loop_.now();
    sessionSawLock_ = false;
    timer_ = loop_.repeating(checkInterval, [this] { check(); }, 0.5);
}

void LockWatch::check() {
    bool locked = session_.sessionIsLocked();
    // Noted before the rule is applied: a lock confirmed at 4 s ends at the first denial, say at 6
    // s, while one never confirmed still holds at 8 s and ends by 12 s.
    if (locked) sessionSawLock_ = true;
    if (staysLocked(locked, sessionSawLock_, loop_.now() - lockedAt_)) return;
    platform::systemLog("lock", "Unlocked without a message; tidying up");
    set(false);
}

bool LockWatch::staysLocked(bool sessionLocked, bool sessionSawLock, double secondsSinceLock) {
    return sessionLocked || (!sessionSawLock && secondsSinceLock <= unconfirmedLockSeconds);
}

bool LockWatch::isTestCopy() {
    static const bool testCopy = std::getenv("PELKO_SELFTEST") || std::getenv("PELKO_SNAPSHOT") ||
                                 std::getenv("PELKO_ADDON_PICTURES");
    return testCopy;
}

LockWatch& LockWatch::shared() {
    // An installed watch is not owned and must outlive its use; setShared(nullptr) returns to the
    // built-in one.
    if (installed) return *installed;
    static LockWatch watch(platform::RunLoop::main(), platform::SessionLockService::shared(),
                           isTestCopy() ? Copy::test : Copy::interactive);
    return watch;
}

void LockWatch::setShared(LockWatch* watch) { installed = watch; }

}  // namespace pelko
