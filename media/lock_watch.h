// Whether the user's session is locked, for everyone who follows the lock screen. It hears
// the session's lock and unlock messages and, while it believes the screen locked, asks the
// session every 2 s, so that a lost unlock message cannot leave it locked for good.
// Processes of the non-interactive modes (a test copy) never hear anything and stay unlocked.
#pragma once

#include "platform/clock.h"
#include "platform/published.h"
#include "platform/run_loop.h"
#include "platform/session_lock.h"

namespace pelko {

class LockWatch : public ObservableObject {
public:
    static constexpr double checkInterval = 2;
    static constexpr double unconfirmedLockSeconds = 10;

    enum class Copy { interactive, test };
    LockWatch(platform::RunLoop& loop, platform::SessionLockService& session, Copy copy);

    Published<bool> isLocked{this, false};

    // Sets the answer; a repeat changes nothing (neither the clock nor the check timer).
    void set(bool locked);
    // The check timer's step: unlock when the session no longer confirms the lock.
    void check();
    bool sessionIsLocked() const { return session_.sessionIsLocked(); }

    // The unlock rule of check(): stay locked while the session says so, or while it has not
    // said so since the lock was heard and no more than 10 s have passed.
    static bool staysLocked(bool sessionLocked, bool sessionSawLock, double secondsSinceLock);
    // PELKO_SELFTEST, PELKO_SNAPSHOT or PELKO_ADDON_PICTURES is in the environment; read once.
    static bool isTestCopy();

    static LockWatch& shared();
    static void setShared(LockWatch* watch);

private:
    platform::RunLoop& loop_;
    platform::SessionLockService& session_;
    Date lockedAt_ = -1e300;  // the distant past
    bool sessionSawLock_ = false;
    platform::Cancellable timer_;
    SubscriptionBag bag_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace pelko
