// The Linux forms of the audio capture and the microphone: a recording stream on the default
// sink's monitor ("<sink>.monitor") or on the default source, as float samples at 48 kHz in
// stereo, on the program's one connection to the sound server. A recording that the server
// drops (it went away) starts again once the connection is back; a change of the default sink
// is the owner's to follow (it records anew). A microphone that the server has none of, or
// refuses, says so through its failure callback.
#pragma once

#include "platform/audio_capture.h"
#include "platform/microphone.h"

namespace pelko::platform {

class PulseConnection;

class PulseAudioCapture final : public AudioCapture {
public:
    explicit PulseAudioCapture(PulseConnection& connection) : connection_(connection) {}
    std::unique_ptr<Recording> record(Samples samples) override;

private:
    PulseConnection& connection_;
};

class PulseMicrophone final : public Microphone {
public:
    explicit PulseMicrophone(PulseConnection& connection) : connection_(connection) {}
    std::unique_ptr<Listening> listen(Samples samples, std::function<void(Failure)> failed) override;

private:
    PulseConnection& connection_;
};

}  // namespace pelko::platform
