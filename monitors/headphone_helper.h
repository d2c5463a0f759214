// The headphones add-on: silences the speakers when headphones leave and keeps the Mac's
// microphone when a headset grabs the input. It reports through callbacks the notch controller sets.
// FIXME: the watching itself comes with the monitors issue; until then switching keeps only the state.
#pragma once

#include <functional>
#include <string>

namespace pelko {

class HeadphoneHelper {
public:
    std::function<void(const std::string& name, std::function<void()> unmute)> onSilenced;
    std::function<void(const std::string& name, std::function<void()> switchBack)> onMicrophoneKept;
    std::function<void()> pause;
    std::function<bool()> isPlaying;

    // A request for the state it is in changes nothing.
    void setRunning(bool on) { running_ = on; }
    bool isRunning() const { return running_; }

private:
    bool running_ = false;
};

}  // namespace pelko
