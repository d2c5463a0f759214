// The Linux form of the audio capture: a recording stream on the default sink's monitor
// ("<sink>.monitor") as float samples at 48 kHz in stereo, on the program's one connection to
// the sound server. A recording that the server drops (it went away) starts again once the
// connection is back; a change of the default sink is the owner's to follow (it records anew).
#pragma once

#include "platform/audio_capture.h"

namespace pelko::platform {

class PulseConnection;

class PulseAudioCapture final : public AudioCapture {
public:
    explicit PulseAudioCapture(PulseConnection& connection) : connection_(connection) {}
    std::unique_ptr<Recording> record(Samples samples) override;

private:
    PulseConnection& connection_;
};

}  // namespace pelko::platform
