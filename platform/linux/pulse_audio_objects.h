// The sound server's sinks and sources as audio objects: every sink and source is a device
// (a sink's monitor is a hidden one), the server's default sink the default output (and the
// system-sound output), its default source the default input. The table is kept from the
// server's events on the shared connection, so reads answer at once; a write goes to the
// server and counts for reads at once. While there is no server every call fails.
//
// How the properties are answered:
// - "lnam": the description (none when the server gives none);
// - "uid ": the server's name, with ":" and the active port's name when there is one, so a
//   headphone socket shows as a change of the output;
// - "tran": from the device's properties (see transport());
// - "vmvc": the channels' average over the normal volume, 0 to 1 (the server allows more:
//   that reads as 1); a write scales the channels, keeping their balance;
// - "stm#": one stream on the side the device plays or records on;
// - "jack": a sink that has a headphone port (by its type, or by its name where the server
//   gives no type) reads as connected unless every such port is unavailable. A laptop's jack is
//   a port of the built-in card's one sink: unplugging makes that port unavailable and moves
//   the active port (so "uid ") to the speakers, the sink staying the default.
#pragma once

#include <pulse/introspect.h>

#include <map>
#include <optional>
#include <string>

#include "platform/audio_objects.h"
#include "platform/linux/pulse_connection.h"

namespace pelko::platform {

class PulseAudioObjects final : public AudioObjectTable {
public:
    explicit PulseAudioObjects(PulseConnection& connection);
    ~PulseAudioObjects() override;

    int32_t set(AudioObjectID object, const AudioPropertyAddress& address, const AudioValue& value) override;

    // The server's name of a device (a sink or a source), for the Linux forms that open
    // streams on it; none for an unknown device.
    std::optional<std::string> serverName(AudioObjectID id) const;

    // What the transport property says of a device, from what the server tells of it.
    struct Traits {
        std::string name{}, driver{};  // the sink's or source's
        // device.bus, device.api, device.form_factor, device.class
        std::string bus{}, api{}, formFactor{}, deviceClass{};
        bool virtualNode = false;                   // node.virtual (PipeWire)
        std::string portName{}, portDescription{};  // the active port's
    };
    static uint32_t transport(const Traits& traits);
    // What a sink record of the server reads as.
    static Device sinkDevice(const pa_sink_info& info);

private:
    struct Entry {
        bool sink = true;
        uint32_t index = 0;
        std::string name;
        pa_cvolume volume{};
    };
    void reload();
    void heard(unsigned type, uint32_t index);
    void keepSink(const pa_sink_info& info);
    void keepSource(const pa_source_info& info);
    void keep(bool sink, uint32_t index, std::string name, Device device, const pa_cvolume* volume);
    void forget(bool sink, uint32_t index);
    void resolveDefaults();
    AudioObjectID idOf(bool sink, const std::string& name) const;
    static void gotServer(pa_context*, const pa_server_info* info, void* data);
    static void gotSink(pa_context*, const pa_sink_info* info, int eol, void* data);
    static void gotSource(pa_context*, const pa_source_info* info, int eol, void* data);

    PulseConnection& connection_;
    std::map<AudioObjectID, Entry> entries_;
    std::map<uint32_t, AudioObjectID> sinks_, sources_;  // server index → object
    std::string defaultSink_, defaultSource_;
    AudioObjectID next_ = 2;
    PulseOperations ops_;
    Subscription ready_, events_;
};

}  // namespace pelko::platform
