// The machine's sound outputs as the audio-object layer lists them, with a symbol for each,
// and whether the default output is an AirPlay device. The outputs menu lists them; the
// headphone handling and the get-ready moment read them to name and class the new output.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/audio_objects.h"

namespace pelko {

class SystemOutputs {
public:
    struct Device {
        platform::AudioObjectID id = 0;
        std::string name;        // "Output" when the device has none
        uint32_t transport = 0;  // a four-character code; 0 when it cannot be read
        std::string symbol() const { return SystemOutputs::symbol(transport); }
        bool operator==(const Device&) const = default;
    };

    // Every device with an output stream that is neither hidden, an aggregate nor virtual, in
    // the layer's order; empty when the list cannot be read.
    static std::vector<Device> all(platform::AudioObjects& audio);
    static std::vector<Device> all() { return all(platform::AudioObjects::shared()); }
    static std::string symbol(uint32_t transport);
    static bool defaultIsAirPlay(platform::AudioObjects& audio);
    static bool defaultIsAirPlay() { return defaultIsAirPlay(platform::AudioObjects::shared()); }
};

}  // namespace pelko
