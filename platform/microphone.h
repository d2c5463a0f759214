// The default sound input, heard while the microphone check runs: float blocks of the input's
// channels, interleaved, on the main loop. Linux: a recording stream on the sound server's
// default source, on the program's one connection (platform/linux/pulse_audio_capture.h).
// Opening the input is the permission here: there is nothing to ask first. Main thread only.
#pragma once

#include <functional>
#include <memory>

#include "platform/audio_capture.h"

namespace pelko::platform {

class Microphone {
public:
    enum class Failure { noInput, denied };
    using Samples = AudioCapture::Samples;
    using Listening = AudioCapture::Recording;

    virtual ~Microphone() = default;
    // Listens until destroyed; none when no input can be opened now (no sound server).
    // `failed` comes later, on the main loop, when the input turns out missing or refused.
    virtual std::unique_ptr<Listening> listen(Samples samples, std::function<void(Failure)> failed) = 0;

    static Microphone& shared();
    // The program installs its Linux form; nullptr restores the one that hears nothing.
    static void setShared(Microphone* microphone);
};

// An input that tests play into.
class MemoryMicrophone final : public Microphone {
public:
    std::unique_ptr<Listening> listen(Samples samples, std::function<void(Failure)> failed) override;
    // Hands the samples to every open listening.
    void play(const float* interleaved, size_t frames, AudioCapture::Format format = {48000, 1});
    // Tells every open listening that the input failed.
    void fail(Failure failure);
    int listening() const { return int(open_.size()); }
    int opened() const { return opened_; }
    bool available = true;

private:
    struct Open;
    std::vector<Open*> open_;
    int opened_ = 0;
};

}  // namespace pelko::platform
