// What the machine plays, recorded for the visualiser: the default output's mix as 32-bit
// float samples, interleaved. Linux: the default sink's monitor on the program's connection to
// the sound server (platform/linux/pulse_audio_capture.h). Without one nothing can be recorded.
// Main thread only; samples arrive on the main loop while the recording lives.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <vector>

namespace pelko::platform {

class AudioCapture {
public:
    struct Format {
        double sampleRate = 48000;
        int channels = 2;
        bool operator==(const Format&) const = default;
    };
    using Samples = std::function<void(const float* interleaved, size_t frames, const Format& format)>;

    // Records until destroyed.
    class Recording {
    public:
        virtual ~Recording() = default;
    };

    virtual ~AudioCapture() = default;
    // None when nothing can be recorded now (no sound server).
    virtual std::unique_ptr<Recording> record(Samples samples) = 0;

    static AudioCapture& shared();
    // The program installs its Linux form; nullptr restores the one that records nothing.
    static void setShared(AudioCapture* capture);
};

// Plays what the test gives it to whichever recordings are running.
class MemoryAudioCapture final : public AudioCapture {
public:
    std::unique_ptr<Recording> record(Samples samples) override;
    // Hands the samples to every running recording.
    void play(const float* interleaved, size_t frames, Format format = {});
    int recordings() const { return int(running_.size()); }
    int started() const { return started_; }
    bool available = true;

private:
    struct Running;
    std::vector<Running*> running_;
    int started_ = 0;
};

}  // namespace pelko::platform
