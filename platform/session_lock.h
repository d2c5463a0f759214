// Whether the user's session is locked, as the desktop tells it: lock and unlock messages,
// taken only from the service that owns them, and what the session says right now.
// Messages arrive on the main thread.
#pragma once

#include "platform/published.h"

namespace pelko::platform {

class SessionLockService {
public:
    virtual ~SessionLockService() = default;
    // What the session reports now; false when it cannot be asked.
    virtual bool sessionIsLocked() const = 0;

    Signal<> heardLock;
    Signal<> heardUnlock;

    static SessionLockService& shared();
    // The program installs the desktop's; tests a memory one. nullptr restores the fallback,
    // which never locks.
    static void setShared(SessionLockService* service);
};

// A session that tests lock, unlock and make report.
class MemorySessionLock final : public SessionLockService {
public:
    bool sessionIsLocked() const override { return locked_; }
    // Sets what the session reports, without a message.
    void setSessionLocked(bool locked) { locked_ = locked; }
    // The session locks (or unlocks) and says so.
    void lock() {
        locked_ = true;
        heardLock.send();
    }
    void unlock() {
        locked_ = false;
        heardUnlock.send();
    }

private:
    bool locked_ = false;
};

}  // namespace pelko::platform
