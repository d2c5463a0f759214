// The headphones add-on: silences the speakers when headphones leave and keeps the machine's
// microphone when a headset grabs the input just after it connected. It watches the default
// output and input of the audio-object layer while running, and the default output's active
// port (its identifier) and headphone jack, since a laptop's jack is a port of the built-in
// card's one output; it reports through callbacks the notch controller sets. The add-on
// registry creates one and switches it.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/audio_objects.h"
#include "platform/clock.h"
#include "platform/published.h"
#include "platform/run_loop.h"

namespace pelko {

class HeadphoneHelper {
public:
    enum class Kind { headphones, speakers, other };  // speakers: the machine's built-in ones
    struct Output {
        platform::AudioObjectID id = 0;
        std::string name;
        Kind kind = Kind::other;
        bool operator==(const Output&) const = default;
    };

    std::function<void(const std::string& name, std::function<void()> unmute)> onSilenced;
    std::function<void(const std::string& name, std::function<void()> switchBack)> onMicrophoneKept;
    std::function<void()> pause;
    std::function<bool()> isPlaying;

    // `audio`: the layer to watch, or nullptr for the shared one as it is when switched on.
    explicit HeadphoneHelper(platform::RunLoop& loop = platform::RunLoop::main(),
                             platform::AudioObjects* audio = nullptr);
    HeadphoneHelper(const HeadphoneHelper&) = delete;
    HeadphoneHelper& operator=(const HeadphoneHelper&) = delete;

    // A request for the state it is in changes nothing.
    void setRunning(bool on);
    bool isRunning() const { return running_; }

    // What an output is, from its name, transport and unique identifier (which on Linux
    // carries the active port, such as ":analog-output-headphones").
    static Kind kind(const std::string& name, uint32_t transport, const std::string& uid);

    const std::optional<Output>& lastOutput() const { return lastOutput_; }
    platform::AudioObjectID lastInput() const { return lastInput_; }

private:
    // Listens to the active port and the jack of the default output, once it is that device.
    void follow(platform::AudioObjectID id);
    void outputChanged();
    void inputChanged();
    std::optional<Output> output(platform::AudioObjectID id);
    std::vector<platform::AudioObjectID> inputs();
    std::string string(platform::AudioObjectID id, uint32_t selector);
    platform::AudioObjects& audio() const { return audio_ ? *audio_ : platform::AudioObjects::shared(); }

    platform::RunLoop& loop_;
    platform::AudioObjects* audio_;
    bool running_ = false;
    std::optional<Output> lastOutput_;
    platform::AudioObjectID lastInput_ = 0;
    std::optional<Date> headphonesConnectedAt_;
    platform::AudioObjects* listening_ = nullptr;  // the layer the listeners are on
    Subscription outputListener_, inputListener_;
    platform::AudioObjectID followed_ = 0;
    Subscription portListener_, jackListener_;
    std::shared_ptr<int> life_ = std::make_shared<int>(0);
};

}  // namespace pelko
