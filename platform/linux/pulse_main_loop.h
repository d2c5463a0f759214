// libpulse's main-loop interface (pa_mainloop_api) on our run loop: its io events become file
// watches, its time events run-loop timers and its deferred events posted tasks. So libpulse
// needs no thread of its own and every libpulse callback runs on the loop's thread.
// Most code wants PulseConnection (pulse_connection.h), which owns one of these.
#pragma once

#include <memory>

#include "platform/run_loop.h"

struct pa_mainloop_api;

namespace pelko::platform {

class PulseMainLoop {
public:
    explicit PulseMainLoop(RunLoop& loop);
    // Frees the events that libpulse left behind, calling their destroy callbacks: end every
    // context and stream made on api() first.
    ~PulseMainLoop();
    PulseMainLoop(const PulseMainLoop&) = delete;
    PulseMainLoop& operator=(const PulseMainLoop&) = delete;

    pa_mainloop_api* api();

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
};

}  // namespace pelko::platform
