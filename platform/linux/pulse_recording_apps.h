// The programs recording from a microphone, as the PulseAudio server (or PipeWire's Pulse
// server) lists its source outputs. Recordings of a sink's monitor (what plays, not a
// microphone) and corked streams do not count. The list is kept from the server's events on
// the shared connection, so list() answers at once, without a round trip.
#pragma once

#include <pulse/introspect.h>

#include <map>
#include <string>

#include "platform/linux/pulse_connection.h"
#include "platform/recording_apps.h"

namespace pelko::platform {

class PulseRecordingApps final : public RecordingApps {
public:
    explicit PulseRecordingApps(PulseConnection& connection);
    ~PulseRecordingApps() override;

    // Empty while there is no server.
    std::vector<RecordingProcess> list() override;

private:
    struct Output {
        uint32_t source = 0;
        bool corked = false;
        RecordingProcess process;
    };
    void reload();
    void heard(unsigned type, uint32_t index);
    static void gotSource(pa_context*, const pa_source_info* info, int eol, void* data);
    static void gotOutput(pa_context*, const pa_source_output_info* info, int eol, void* data);

    PulseConnection& connection_;
    std::map<uint32_t, bool> sources_;  // index → is a sink's monitor
    std::map<uint32_t, Output> outputs_;
    PulseOperations ops_;
    Subscription ready_, events_;
};

}  // namespace pelko::platform
