/*
 * Mirrors the sound server's sinks and sources into a table of audio objects with identifiers of
 * its own. A reload empties everything and asks for the server's defaults and both lists; the
 * answers arrive later through static callbacks, which store devices and match the default names
 * to identifiers again. After that, server events fetch or forget single entries by index. Changes
 * made through set go to the server and into the table at once, without waiting for a reply. The
 * entries and the table's devices must be added and removed together.
 */
#include "platform/linux/pulse_audio_objects.h"

#include <pulse/volume.h>

#include <algorithm>
#include <cctype>
#include <cmath>

namespace pelko::platform {

namespace {

std::string lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return s;
}

// A missing list or key reads as empty text, so transport can compare without null checks.
std::string property(const pa_proplist* props, const char* key) {
    const char* v = props ? pa_proplist_gets(props, key) : nullptr;
    return v ? v : "";
}

bool contains(const std::string& text, const char* part) {
    return text.find(part) != std::string::npos;
}

PulseAudioObjects::Traits traitsOf(const char* name, const char* driver, const pa_proplist* props, const char* portName,
                                   const char* portDescription) {
    PulseAudioObjects::Traits t;
    t.name = name ? name : "";
    t.driver = driver ? driver : "";
    t.bus = property(props, PA_PROP_DEVICE_BUS);
    t.api = property(props, PA_PROP_DEVICE_API);
    t.formFactor = property(props, PA_PROP_DEVICE_FORM_FACTOR);
    t.deviceClass = property(props, PA_PROP_DEVICE_CLASS);
    t.virtualNode = property(props, "node.virtual") == "true";
    t.portName = portName ? portName : "";
    t.portDescription = portDescription ? portDescription : "";
    return t;
}

// The channels' average against the server's 100 %: 65536 and 32768 average 49152, which gives
// 0.75. Amplification above 100 % reads as 1, and an invalid volume as 0.
float level(const pa_cvolume& v) {
    if (!pa_cvolume_valid(&v)) return 0;
    return std::clamp(float(pa_cvolume_avg(&v)) / float(PA_VOLUME_NORM), 0.0f, 1.0f);
}

// The active port is part of the identifier, so one sink gets another uid when its port changes:
// "card" with port "hdmi" becomes "card:hdmi", and without a port stays "card".
std::string uidOf(const char* name, const char* port) {
    std::string uid = name ? name : "";
    if (port && *port) uid += std::string(":") + port;
    return uid;
}

// What sinks and sources tell alike: name, identifier and transport.
template <class Info>
AudioObjectTable::Device described(const Info& info) {
    const char* port = info.active_port ? info.active_port->name : nullptr;
    AudioObjectTable::Device d;
    if (info.description && *info.description) d.name = info.description;
    d.uid = uidOf(info.name, port);
    d.transport = PulseAudioObjects::transport(traitsOf(info.name, info.driver, info.proplist, port,
                                                        info.active_port ? info.active_port->description : nullptr));
    return d;
}

}  // namespace

// The first match wins, so the order matters. Combined and network sinks are recognised before the
// general virtual classes, and 0 means that nothing matched.
uint32_t PulseAudioObjects::transport(const Traits& t) {
    auto name = lower(t.name), driver = lower(t.driver), bus = lower(t.bus), api = lower(t.api);
    auto kind = lower(t.deviceClass), form = lower(t.formFactor);
    auto port = lower(t.portName), portText = lower(t.portDescription);
    if (contains(driver, "combine") || name.starts_with("combine")) return audio::aggregate;
    if (contains(driver, "raop") || name.starts_with("raop")) return audio::airPlay;
    if (kind == "abstract" || kind == "filter" || t.virtualNode) return audio::virtualDevice;
    if (api == "bluez" || bus == "bluetooth") return audio::bluetooth;
    if (bus == "usb") return audio::usb;
    // Ports are looked at before the PCI bus, or the HDMI output of a built-in card would read as
    // built in. USB has been settled already, whatever its port is called.
    if (contains(port, "hdmi") || contains(portText, "hdmi")) return audio::hdmi;
    if (contains(port, "displayport") || contains(portText, "displayport")) return audio::displayPort;
    if (form == "internal" || bus == "pci" || bus == "platform" || bus == "isa") return audio::builtIn;
    return 0;
}

PulseAudioObjects::PulseAudioObjects(PulseConnection& connection)
    : AudioObjectTable(connection.loop()), connection_(connection) {
    // The flag is not needed: reload looks at the context itself and so handles both a gained and
    // a lost connection.
    ready_ = connection.onReadyChange([this](bool) { reload(); });
    events_ = connection.onEvent(PA_SUBSCRIPTION_MASK_SINK | PA_SUBSCRIPTION_MASK_SOURCE | PA_SUBSCRIPTION_MASK_SERVER,
                                 [this](unsigned type, uint32_t index) { heard(type, index); });
    // The connection may be up already, in which case no change would come to start the first
    // load.
    reload();
}

PulseAudioObjects::~PulseAudioObjects() = default;

std::optional<std::string> PulseAudioObjects::serverName(AudioObjectID id) const {
    auto it = entries_.find(id);
    if (it == entries_.end()) return std::nullopt;
    return it->second.name;
}

void PulseAudioObjects::reload() {
    // Answers still on their way belong to the old state and would refill the tables after they
    // are cleared. The identifier counter is not reset, so an identifier from before a reload is
    // not given to another device.
    ops_.cancelAll();
    clear();
    entries_.clear();
    sinks_.clear();
    sources_.clear();
    defaultSink_.clear();
    defaultSource_.clear();
    auto* c = connection_.context();
    setRunning(c != nullptr);
    if (!c) return;
    // The default names may arrive before the devices they name. They then resolve to 0 until the
    // matching device is kept, since each keep resolves them again.
    ops_.add(pa_context_get_server_info(c, &gotServer, this));
    ops_.add(pa_context_get_sink_info_list(c, &gotSink, this));
    ops_.add(pa_context_get_source_info_list(c, &gotSource, this));
}

// The type packs the kind of object and what happened to it into separate bits. New and changed
// objects are handled alike, by fetching the current details; a removed one can no longer be asked
// for.
void PulseAudioObjects::heard(unsigned type, uint32_t index) {
    auto* c = connection_.context();
    if (!c) return;
    bool removed = (type & PA_SUBSCRIPTION_EVENT_TYPE_MASK) == PA_SUBSCRIPTION_EVENT_REMOVE;
    switch (type & PA_SUBSCRIPTION_EVENT_FACILITY_MASK) {
        case PA_SUBSCRIPTION_EVENT_SINK:
            if (removed)
                forget(true, index);
            else
                ops_.add(pa_context_get_sink_info_by_index(c, index, &gotSink, this));
            break;
        case PA_SUBSCRIPTION_EVENT_SOURCE:
            if (removed)
                forget(false, index);
            else
                ops_.add(pa_context_get_source_info_by_index(c, index, &gotSource, this));
            break;
        case PA_SUBSCRIPTION_EVENT_SERVER:
            ops_.add(pa_context_get_server_info(c, &gotServer, this));
            break;
        default:
            break;
    }
}

void PulseAudioObjects::gotServer(pa_context*, const pa_server_info* info, void* data) {
    // A failed query has no info and leaves the former default names in place.
    if (!info) return;
    auto* self = static_cast<PulseAudioObjects*>(data);
    self->defaultSink_ = info->default_sink_name ? info->default_sink_name : "";
    self->defaultSource_ = info->default_source_name ? info->default_source_name : "";
    self->resolveDefaults();
}

void PulseAudioObjects::gotSink(pa_context*, const pa_sink_info* info, int eol, void* data) {
    // The callback runs once for each sink, then a last time with eol set and no info, at the end
    // of the list or on an error.
    if (!eol && info) static_cast<PulseAudioObjects*>(data)->keepSink(*info);
}

void PulseAudioObjects::gotSource(pa_context*, const pa_source_info* info, int eol, void* data) {
    if (!eol && info) static_cast<PulseAudioObjects*>(data)->keepSource(*info);
}

AudioObjectTable::Device PulseAudioObjects::sinkDevice(const pa_sink_info& info) {
    Device d = described(info);
    d.output = true;
    d.volume = level(info.volume);
    d.volumeSettable = true;
    d.muted = info.mute != 0;
    for (uint32_t i = 0; info.ports && i < info.n_ports && info.ports[i]; ++i) {
        const auto& port = *info.ports[i];
        // Servers before 14.0 give every port the unknown type; their names still say it.
        bool headphones =
            port.type == PA_DEVICE_PORT_TYPE_HEADPHONES ||
            (port.type == PA_DEVICE_PORT_TYPE_UNKNOWN && port.name && contains(lower(port.name), "headphone"));
        // The value stays empty when the sink has no headphone port. With several, one that is not
        // known to be unplugged is enough: "no" and "unknown" together give true.
        if (headphones) d.jackConnected = d.jackConnected.value_or(false) || port.available != PA_PORT_AVAILABLE_NO;
    }
    return d;
}

void PulseAudioObjects::keepSink(const pa_sink_info& info) {
    keep(true, info.index, info.name ? info.name : "", sinkDevice(info), &info.volume);
}

void PulseAudioObjects::keepSource(const pa_source_info& info) {
    Device d = described(info);
    d.input = true;
    d.hidden = info.monitor_of_sink != PA_INVALID_INDEX;  // what a sink plays, not a microphone
    keep(false, info.index, info.name ? info.name : "", std::move(d), nullptr);
}

// Sinks and sources are numbered separately by the server, so sink 3 and source 3 need different
// identifiers. A known index keeps its identifier when its details change.
void PulseAudioObjects::keep(bool sink, uint32_t index, std::string name, Device device, const pa_cvolume* volume) {
    auto& ids = sink ? sinks_ : sources_;
    auto [it, isNew] = ids.try_emplace(index, 0);
    if (isNew) it->second = next_++;
    auto& e = entries_[it->second];
    e.sink = sink;
    e.index = index;
    e.name = std::move(name);
    // The device holds only the average level; set needs the volume of each channel to keep the
    // balance.
    if (volume) e.volume = *volume;
    store(it->second, std::move(device));
    resolveDefaults();
}

void PulseAudioObjects::forget(bool sink, uint32_t index) {
    auto& ids = sink ? sinks_ : sources_;
    auto it = ids.find(index);
    // A removal may concern an object whose details never arrived.
    if (it == ids.end()) return;
    auto id = it->second;
    ids.erase(it);
    entries_.erase(id);
    erase(id);
    resolveDefaults();
}

// Gives 0 for an empty or unlisted name. The kind is compared too, so a source is not taken for a
// sink of the same name.
AudioObjectID PulseAudioObjects::idOf(bool sink, const std::string& name) const {
    if (name.empty()) return 0;
    for (auto& [id, e] : entries_)
        if (e.sink == sink && e.name == name) return id;
    return 0;
}

void PulseAudioObjects::resolveDefaults() {
    // The server has one default sink, which fills both output places.
    auto out = idOf(true, defaultSink_);
    setDefaults(out, out, idOf(false, defaultSource_));
}

int32_t PulseAudioObjects::set(AudioObjectID object, const AudioPropertyAddress& address, const AudioValue& value) {
    bool settable = false;
    // Any status but zero is an error and is passed on before the value is looked at.
    if (auto status = isSettable(object, address, settable)) return status;
    if (!settable) return audioStatus::notSettable;
    auto* c = connection_.context();
    if (!c) return audioStatus::notRunning;
    auto* number = std::get_if<uint32_t>(&value);
    if (object == audioSystemObject) {
        if (!number) return audioStatus::badValue;
        bool output = address.selector != audio::defaultInput;
        auto target = entries_.find(*number);
        // A source cannot become the default output, nor a sink the default input.
        if (target == entries_.end() || target->second.sink != output) return audioStatus::badValue;
        const auto& name = target->second.name;
        if (output) {
            ops_.add(pa_context_set_default_sink(c, name.c_str(), nullptr, nullptr));
            defaultSink_ = name;
        } else {
            ops_.add(pa_context_set_default_source(c, name.c_str(), nullptr, nullptr));
            defaultSource_ = name;
        }
        resolveDefaults();
        return audioStatus::ok;
    }
    // Both lookups rely on isSettable having accepted the object, and on keep and forget changing
    // the entries and the table together.
    auto& e = entries_.at(object);
    Device d = *device(object);
    if (address.selector == audio::volume) {
        auto* v = std::get_if<float>(&value);
        // NaN would pass through the clamp and has no meaningful rounding.
        if (!v || !std::isfinite(*v)) return audioStatus::badValue;
        auto target = pa_volume_t(std::lround(std::clamp(*v, 0.0f, 1.0f) * float(PA_VOLUME_NORM)));
        pa_cvolume cv = e.volume;
        // Without a valid volume there is no channel count to go by, so two are used. At an
        // average of zero there is no balance to scale and the division would fail, so the
        // channels are all set to the target.
        if (!pa_cvolume_valid(&cv))
            pa_cvolume_set(&cv, 2, target);
        else if (auto avg = pa_cvolume_avg(&cv); avg == 0)
            pa_cvolume_set(&cv, cv.channels, target);
        else {
            // Keep the balance between the channels: the average comes to the target.
            double top = double(pa_cvolume_max(&cv)) * double(target) / double(avg);
            // Scaling sets the loudest channel and the others follow. With 65536 and 32768 and a
            // target of 24576, the top becomes 32768 and the other 16384, which average 24576.
            // Doubles hold the product, which can exceed 32 bits.
            pa_cvolume_scale(&cv, pa_volume_t(std::min(top, double(PA_VOLUME_MAX))));
        }
        ops_.add(pa_context_set_sink_volume_by_index(c, e.index, &cv, nullptr, nullptr));
        e.volume = cv;
        // Read back from the volume sent, since rounding or the cap may move it from the value
        // asked for.
        d.volume = level(cv);
    } else {
        if (!number) return audioStatus::badValue;
        ops_.add(pa_context_set_sink_mute_by_index(c, e.index, *number != 0, nullptr, nullptr));
        d.muted = *number != 0;
    }
    store(object, std::move(d));
    return audioStatus::ok;
}

}  // namespace pelko::platform
