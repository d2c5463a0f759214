/*
 * Resolves the shared session-lock service to the installed one, else to an in-memory session that
 * starts unlocked.
 */
#include "platform/session_lock.h"

#include "platform/service_slot.h"

namespace pelko::platform {

SessionLockService& SessionLockService::shared() {
    static MemorySessionLock fallback;
    return ServiceSlot<SessionLockService>::get(fallback);
}

void SessionLockService::setShared(SessionLockService* service) { ServiceSlot<SessionLockService>::set(service); }

}  // namespace pelko::platform
