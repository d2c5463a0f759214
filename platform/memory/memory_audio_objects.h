// Sound devices that tests add, change and remove as the system would; what the program set
// is kept in `writes`. With `running` false every call fails, as without a sound server.
#pragma once

#include <vector>

#include "platform/audio_objects.h"

namespace pelko::platform {

class MemoryAudioObjects final : public AudioObjectTable {
public:
    using AudioObjectTable::AudioObjectTable;

    // As the system: a device comes, changes or goes, the defaults move.
    AudioObjectID add(Device device);
    void change(AudioObjectID id, const std::function<void(Device&)>& edit);
    void remove(AudioObjectID id);
    void setDefaultOutput(AudioObjectID id);  // the system-sound output follows
    void setDefaultInput(AudioObjectID id);
    void setRunning(bool running) { AudioObjectTable::setRunning(running); }

    // From the program: stored as the system would, and noted.
    int32_t set(AudioObjectID object, const AudioPropertyAddress& address, const AudioValue& value) override;
    struct Write {
        AudioObjectID object;
        AudioPropertyAddress address;
        AudioValue value;
        bool operator==(const Write&) const = default;
    };
    std::vector<Write> writes;

private:
    AudioObjectID next_ = 2;
};

}  // namespace pelko::platform
