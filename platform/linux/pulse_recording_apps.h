// The programs recording from a microphone, as the PulseAudio server (or PipeWire's Pulse
// server) lists its source outputs. Recordings of a sink's monitor (what plays, not a
// microphone) and corked streams do not count.
#pragma once

#include <memory>

#include "platform/recording_apps.h"

namespace pelko::platform {

class PulseRecordingApps final : public RecordingApps {
public:
    // Nothing when no server answers.
    static std::unique_ptr<PulseRecordingApps> connect();
    ~PulseRecordingApps() override;

    std::vector<RecordingProcess> list() override;

private:
    struct Connection;
    explicit PulseRecordingApps(std::unique_ptr<Connection> c);
    std::unique_ptr<Connection> connection_;
};

}  // namespace pelko::platform
