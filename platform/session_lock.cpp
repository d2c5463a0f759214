#include "platform/session_lock.h"

namespace pelko::platform {

namespace {
SessionLockService* installed = nullptr;
}

SessionLockService& SessionLockService::shared() {
    if (installed) return *installed;
    static MemorySessionLock fallback;
    return fallback;
}

void SessionLockService::setShared(SessionLockService* service) { installed = service; }

}  // namespace pelko::platform
