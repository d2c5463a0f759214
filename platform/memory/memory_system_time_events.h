// Time notices that tests (and the modes) send themselves.
#pragma once

#include "platform/system_time_events.h"

namespace pelko::platform {

class MemorySystemTimeEvents final : public SystemTimeEvents {
public:
    void sleep() { willSleep.send(); }
    void wake() { didWake.send(); }
    void setClock() { clockDidChange.send(); }
    void changeTimeZone() { timeZoneDidChange.send(); }
};

}  // namespace pelko::platform
