// The system's notices about time: the machine goes to sleep or woke from it, the wall clock was set,
// the local time zone changed. Delivered on the main run loop.
#pragma once

#include <memory>

#include "platform/published.h"

namespace pelko::platform {

class RunLoop;

class SystemTimeEvents {
public:
    virtual ~SystemTimeEvents() = default;

    Signal<> willSleep;
    Signal<> didWake;
    Signal<> clockDidChange;
    Signal<> timeZoneDidChange;

    // The Linux form on the main run loop, or the in-memory one when it cannot start.
    static SystemTimeEvents& shared();
    // Tests and the modes put their own in place; nullptr restores the system one.
    static void setShared(SystemTimeEvents* events);
};

}  // namespace pelko::platform
