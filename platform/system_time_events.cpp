/*
 * Hands out the process-wide source of time notices: an installed override first, looked up on
 * each call, else a system one that is built once on first need and kept.
 */
#include "platform/system_time_events.h"

#include "platform/linux/linux_system_time_events.h"
#include "platform/memory/memory_system_time_events.h"
#include "platform/run_loop.h"
#include "platform/system_log.h"

namespace pelko::platform {

namespace {
SystemTimeEvents* installed = nullptr;
}

SystemTimeEvents& SystemTimeEvents::shared() {
    if (installed) return *installed;
    // A test that installs its own before the first call never starts the Linux watch.
    static std::unique_ptr<SystemTimeEvents> system = [] {
        auto events = makeLinuxSystemTimeEvents(RunLoop::main());
        if (events) return events;
        platformNotice("time notices: no clock or zone watch; using the in-memory form");
        return std::unique_ptr<SystemTimeEvents>(std::make_unique<MemorySystemTimeEvents>());
    }();
    return *system;
}

void SystemTimeEvents::setShared(SystemTimeEvents* events) { installed = events; }

}  // namespace pelko::platform
