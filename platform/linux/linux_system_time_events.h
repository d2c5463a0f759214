// Time notices on Linux: a realtime timerfd cancelled on clock changes, an inotify watch
// on /etc for localtime, and logind's PrepareForSleep on the system bus for wake-ups.
#pragma once

#include <memory>

#include "platform/system_time_events.h"

namespace pelko::platform {

// None when not even the clock and zone watches can be set up.
std::unique_ptr<SystemTimeEvents> makeLinuxSystemTimeEvents(RunLoop& loop);

}  // namespace pelko::platform
