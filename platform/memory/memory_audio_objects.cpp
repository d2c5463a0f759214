/*
 * Keeps a table of sound devices that is altered from two sides. The add, change, remove and
 * default setters play the system's part and leave no record, while set() is the program's path:
 * it checks the request, notes it in `writes` and then applies it through the same helpers. A
 * refused request returns its status before anything is noted or stored.
 */
#include "platform/memory/memory_audio_objects.h"

#include <algorithm>

namespace pelko::platform {

AudioObjectID MemoryAudioObjects::add(Device device) {
    auto id = next_++;
    store(id, std::move(device));
    return id;
}

void MemoryAudioObjects::change(AudioObjectID id, const std::function<void(Device&)>& edit) {
    auto* d = device(id);
    if (!d) return;
    // The edit works on a copy, and the result goes back through store() as a new device does. An
    // unknown id is ignored.
    Device copy = *d;
    edit(copy);
    store(id, std::move(copy));
}

void MemoryAudioObjects::remove(AudioObjectID id) {
    erase(id);
    // A default that pointed at the removed device becomes 0, meaning none; the others keep their
    // device.
    auto orNone = [id](AudioObjectID d) { return d == id ? AudioObjectID(0) : d; };
    setDefaults(orNone(defaultOutput()), orNone(defaultSystemOutput()), orNone(defaultInput()));
}

void MemoryAudioObjects::setDefaultOutput(AudioObjectID id) {
    setDefaults(id, id, defaultInput());
}

void MemoryAudioObjects::setDefaultInput(AudioObjectID id) {
    setDefaults(defaultOutput(), defaultSystemOutput(), id);
}

int32_t MemoryAudioObjects::set(AudioObjectID object, const AudioPropertyAddress& address, const AudioValue& value) {
    bool settable = false;
    if (auto status = isSettable(object, address, settable)) return status;
    if (!settable) return audioStatus::notSettable;
    using namespace audio;
    auto* number = std::get_if<uint32_t>(&value);
    auto* level = std::get_if<float>(&value);
    if (object == audioSystemObject) {
        // 0 is accepted as "no default device"; any other number must name a device in the table.
        if (!number || (*number != 0 && !device(*number))) return audioStatus::badValue;
        writes.push_back({object, address, value});
        if (address.selector == audio::defaultOutput)
            setDefaults(*number, defaultSystemOutput(), defaultInput());
        else if (address.selector == audio::defaultSystemOutput)
            setDefaults(defaultOutput(), *number, defaultInput());
        else
            setDefaults(defaultOutput(), defaultSystemOutput(), *number);
        return audioStatus::ok;
    }
    if (address.selector == volume) {
        if (!level) return audioStatus::badValue;
        writes.push_back({object, address, value});
        // `writes` keeps the level as asked and the device gets it limited: 1.4 is noted as 1.4
        // but stored as 1.0.
        change(object, [&](Device& d) { d.volume = std::clamp(*level, 0.0f, 1.0f); });
        return audioStatus::ok;
    }
    if (!number) return audioStatus::badValue;
    writes.push_back({object, address, value});
    // Whatever settable property is left is treated as mute, where any nonzero number mutes.
    change(object, [&](Device& d) { d.muted = *number != 0; });
    return audioStatus::ok;
}

}  // namespace pelko::platform
