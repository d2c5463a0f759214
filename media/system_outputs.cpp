/*
 * Queries the audio-object layer afresh on each call and keeps nothing in between, so a returned
 * device is a snapshot. The transport code read while listing is what later picks that device's
 * symbol.
 */
#include "media/system_outputs.h"

namespace pelko {

using namespace platform;

std::vector<SystemOutputs::Device> SystemOutputs::all(AudioObjects& audio) {
    std::vector<Device> out;
    auto ids = audio.getObjects(audioSystemObject, audio::address(audio::devices));
    if (!ids) return out;
    for (auto id : *ids) {
        auto streams = audio.getObjects(id, audio::address(audio::streams, audio::output));
        if (!streams || streams->empty()) continue;
        // An unreadable hidden flag counts as not hidden, whereas an unreadable stream list has
        // already dropped the device above.
        if (audio.getUInt32(id, audio::address(audio::hidden)).value_or(0) != 0) continue;
        uint32_t transport = audio.getUInt32(id, audio::address(audio::transport)).value_or(0);
        if (transport == audio::aggregate || transport == audio::virtualDevice) continue;
        out.push_back({id, audio.getString(id, audio::address(audio::name)).value_or("Output"), transport});
    }
    return out;
}

std::string SystemOutputs::symbol(uint32_t transport) {
    switch (transport) {
        case audio::airPlay:
            return "airplay.audio";
        case audio::bluetooth:
        case audio::bluetoothLE:
            return "headphones";
        case audio::builtIn:
            return "laptopcomputer";
        case audio::displayPort:
        case audio::hdmi:
            return "tv";
        default:
            return "hifispeaker.fill";
    }
}

bool SystemOutputs::defaultIsAirPlay(AudioObjects& audio) {
    auto device = audio.getUInt32(audioSystemObject, audio::address(audio::defaultOutput)).value_or(0);
    // The optional is compared as it is, so a transport that cannot be read gives false. With no
    // readable default output the question goes to id 0.
    return audio.getUInt32(device, audio::address(audio::transport)) == audio::airPlay;
}

}  // namespace pelko
