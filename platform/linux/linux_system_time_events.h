// Time notices on Linux: a realtime timerfd cancelled on clock changes, an inotify watch
// on /etc for localtime, and logind's PrepareForSleep on the system bus for wake-ups.
#pragma once

#include <memory>

#include "platform/system_time_events.h"

namespace sdbus {
class IConnection;
}

namespace pelko::platform {

// None when not even the clock and zone watches can be set up.
std::unique_ptr<SystemTimeEvents> makeLinuxSystemTimeEvents(RunLoop& loop);
// The same on a given connection in place of the system bus (tests use a private bus).
std::unique_ptr<SystemTimeEvents> makeLinuxSystemTimeEvents(RunLoop& loop, std::unique_ptr<sdbus::IConnection> systemBus);

}  // namespace pelko::platform
