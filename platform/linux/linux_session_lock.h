// The session lock on Linux: logind's session on the system bus (its Lock and Unlock
// signals and its LockedHint) and the desktop's screensaver on the session bus (ActiveChanged),
// for lockers that do not tell logind. A message counts only when it comes from the bus name
// that owns the service; anyone else on the bus could send one.
#pragma once

#include <memory>

#include "platform/run_loop.h"
#include "platform/session_lock.h"

namespace sdbus {
class IConnection;
}

namespace pelko::platform {

// nullptr when neither bus answers (the caller then keeps the memory form and says so).
std::unique_ptr<SessionLockService> makeLinuxSessionLock(RunLoop& loop);
// The same over given connections (tests put both services on a private bus); either may be null.
std::unique_ptr<SessionLockService> makeLinuxSessionLock(RunLoop& loop, std::unique_ptr<sdbus::IConnection> system,
                                                         std::unique_ptr<sdbus::IConnection> session);

}  // namespace pelko::platform
