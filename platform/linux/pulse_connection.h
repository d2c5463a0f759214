// The program's one connection to the sound server (PulseAudio, or PipeWire's Pulse server),
// turned by the run loop: every libpulse callback runs on the loop's thread and nothing waits
// for the server. The audio devices, the recording programs and the sound taps all share it;
// the desktop (app/desktop.cpp) makes it and hands it to each Linux form that needs it.
//
// It connects at once. When no server answers, or the server goes away, it logs that once and
// tries again after 1 s, then after twice as long each time, up to 30 s.
//
// Use: subscribe to onReadyChange; while isReady(), context() is the live pa_context for any
// libpulse request (pa_context_get_sink_info_list, pa_stream_new, ...). Everything made on a
// context dies with it: after onReadyChange(false), start again at the next onReadyChange(true).
// Server events come through onEvent, which keeps its subscription across reconnections.
#pragma once

#include <pulse/context.h>
#include <pulse/operation.h>
#include <pulse/subscribe.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/published.h"
#include "platform/run_loop.h"

namespace pelko::platform {

class PulseConnection {
public:
    // `server`: a server address ("unix:/path/native"); empty for libpulse's own lookup
    // ($PULSE_SERVER, then the user's runtime folder).
    explicit PulseConnection(RunLoop& loop, std::string server = {});
    ~PulseConnection();
    PulseConnection(const PulseConnection&) = delete;
    PulseConnection& operator=(const PulseConnection&) = delete;

    bool isReady() const;
    // The connected context; nullptr unless ready. Never keep it past onReadyChange(false).
    pa_context* context() const;
    pa_mainloop_api* api();
    RunLoop& loop() const { return loop_; }

    // Called on each change between ready and not ready.
    [[nodiscard]] Subscription onReadyChange(std::function<void(bool ready)> callback);
    // Server events of the kinds in `mask` (PA_SUBSCRIPTION_MASK_* bits): the event type
    // (facility | PA_SUBSCRIPTION_EVENT_NEW/CHANGE/REMOVE) and the object's index.
    [[nodiscard]] Subscription onEvent(unsigned mask, std::function<void(unsigned type, uint32_t index)> callback);

private:
    struct Impl;
    RunLoop& loop_;
    std::unique_ptr<Impl> impl_;
};

// The requests one owner has in flight on the connection: those still running when it ends
// (or calls cancelAll) are cancelled, so their callbacks, which point at the owner, never run.
class PulseOperations {
public:
    PulseOperations() = default;
    ~PulseOperations() { cancelAll(); }
    PulseOperations(const PulseOperations&) = delete;
    PulseOperations& operator=(const PulseOperations&) = delete;

    // Takes libpulse's reference; a null operation (the request could not be sent) is ignored.
    void add(pa_operation* op);
    void cancelAll();
    size_t running() const;

private:
    std::vector<pa_operation*> ops_;
};

}  // namespace pelko::platform
