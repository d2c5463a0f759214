/*
 * Keeps sound devices as plain values, answers property reads from them, and turns each difference
 * into a notice for listeners. A write to the table goes through store, erase or setDefaults,
 * which call changed for what differs; changed queues one notice per object and address, and the
 * run loop delivers it on a later turn. Notices carry no value, so a listener reads again through
 * get or the typed getters, and a failing read tells it the property or device is gone.
 */
#include "platform/audio_objects.h"

#include <algorithm>
#include <set>
#include <utility>

#include "platform/memory/memory_audio_objects.h"
#include "platform/service_slot.h"

namespace pelko::platform {

// Shifts of 24, 16, 8 and 0 take the bytes from the top down, so 0x75696420 gives "uid " with its
// trailing space.
std::string fourCharText(uint32_t code) {
    std::string s(4, ' ');
    for (int i = 0; i < 4; ++i) s[size_t(i)] = char((code >> (24 - 8 * i)) & 0xff);
    return s;
}

// Held through a shared pointer so that a posted notice can keep a weak reference and find out
// whether the owner still exists.
struct AudioObjects::Listeners {
    using Key = std::pair<AudioObjectID, AudioPropertyAddress>;
    // An entry is made by the first addListener for its key and stays after the subscriptions end,
    // so a later change may still post a notice that reaches nobody.
    std::map<Key, std::unique_ptr<Signal<>>> signals;
    std::set<Key> pending;  // changed this turn, told on the next
};

AudioObjects::AudioObjects(RunLoop& loop) : loop_(&loop), listeners_(std::make_shared<Listeners>()) {}
AudioObjects::AudioObjects() : listeners_(std::make_shared<Listeners>()) {}
AudioObjects::~AudioObjects() = default;

Subscription AudioObjects::addListener(AudioObjectID object, const AudioPropertyAddress& address,
                                       std::function<void()> listener) {
    auto& signal = listeners_->signals[{object, address}];
    if (!signal) signal = std::make_unique<Signal<>>();
    return signal->subscribe([listener = std::move(listener)] { listener(); });
}

// Does nothing for a key that never had a listener, or when a notice for it is already waiting.
// Several changes in one turn therefore cost one post, and the listener sees the last value.
void AudioObjects::changed(AudioObjectID object, const AudioPropertyAddress& address) {
    auto key = Listeners::Key{object, address};
    if (!listeners_->signals.contains(key) || !listeners_->pending.insert(key).second) return;
    std::weak_ptr<Listeners> weak = listeners_;
    loop().post([weak, key] {
        auto l = weak.lock();
        // The key leaves pending before the listeners run, so a change made by a listener queues a
        // fresh notice instead of being swallowed.
        if (!l || !l->pending.erase(key)) return;
        auto it = l->signals.find(key);
        if (it != l->signals.end()) it->second->send();
    });
}

// Reads the value to measure it: two object ids give 8, the text "Speakers" gives 8, a number
// gives 4. On failure size is left as it was.
int32_t AudioObjects::dataSize(AudioObjectID object, const AudioPropertyAddress& address, uint32_t& size) {
    AudioValue v;
    if (auto status = get(object, address, v)) return status;
    if (auto* s = std::get_if<std::string>(&v))
        size = uint32_t(s->size());
    else if (auto* list = std::get_if<std::vector<AudioObjectID>>(&v))
        size = uint32_t(list->size() * 4);
    else
        size = 4;
    return audioStatus::ok;
}

namespace {
// The variant must hold exactly T; nothing is converted, so a uint32_t 1 asked for as a float
// gives none.
template <class T>
std::optional<T> typed(AudioObjects& objects, AudioObjectID object, const AudioPropertyAddress& address) {
    AudioValue v;
    if (objects.get(object, address, v) != audioStatus::ok) return std::nullopt;
    if (auto* t = std::get_if<T>(&v)) return *t;
    return std::nullopt;
}
}  // namespace

std::optional<uint32_t> AudioObjects::getUInt32(AudioObjectID object, const AudioPropertyAddress& address) {
    return typed<uint32_t>(*this, object, address);
}
std::optional<float> AudioObjects::getFloat(AudioObjectID object, const AudioPropertyAddress& address) {
    return typed<float>(*this, object, address);
}
std::optional<std::string> AudioObjects::getString(AudioObjectID object, const AudioPropertyAddress& address) {
    return typed<std::string>(*this, object, address);
}
std::optional<std::vector<AudioObjectID>> AudioObjects::getObjects(AudioObjectID object,
                                                                   const AudioPropertyAddress& address) {
    return typed<std::vector<AudioObjectID>>(*this, object, address);
}

// --- AudioObjectTable ---

namespace {
using Device = AudioObjectTable::Device;
}  // namespace

// The pointer leads into the device vector, so don't hold it across store or erase, which can move
// or remove the element.
const Device* AudioObjectTable::device(AudioObjectID id) const {
    for (auto& [i, d] : devices_)
        if (i == id) return &d;
    return nullptr;
}

std::vector<AudioObjectID> AudioObjectTable::deviceIDs() const {
    std::vector<AudioObjectID> ids;
    for (auto& [i, d] : devices_) ids.push_back(i);
    return ids;
}

bool AudioObjectTable::hasProperty(AudioObjectID object, const AudioPropertyAddress& address) {
    AudioValue ignored;
    return get(object, address, ignored) == audioStatus::ok;
}

int32_t AudioObjectTable::isSettable(AudioObjectID object, const AudioPropertyAddress& address, bool& settable) {
    AudioValue v;
    // Reading first rejects missing objects and properties. It also guarantees that device(object)
    // below is not null, because a successful read of anything but the system object means the
    // device was found.
    if (auto status = get(object, address, v)) return status;
    using namespace audio;
    if (object == audioSystemObject)
        settable = address.selector == audio::defaultOutput || address.selector == audio::defaultSystemOutput ||
                   address.selector == audio::defaultInput;
    else if (address.selector == volume)
        settable = device(object)->volumeSettable;
    else
        settable = address.selector == mute;
    return audioStatus::ok;
}

// Checks go from the widest to the narrowest: server, element, object, then property. The value is
// written only when the result is ok. Scope matters just for streams, volume, mute and
// jackConnected; the other selectors answer under whatever scope is given.
int32_t AudioObjectTable::get(AudioObjectID object, const AudioPropertyAddress& a, AudioValue& value) {
    using namespace audio;
    if (!running_) return audioStatus::notRunning;
    if (a.element != 0) return audioStatus::unknownProperty;
    if (object == audioSystemObject) {
        switch (a.selector) {
            case devices:
                value = deviceIDs();
                return audioStatus::ok;
            case audio::defaultOutput:
                value = uint32_t(defaultOutput_);
                return audioStatus::ok;
            case audio::defaultSystemOutput:
                value = uint32_t(defaultSystemOutput_);
                return audioStatus::ok;
            case audio::defaultInput:
                value = uint32_t(defaultInput_);
                return audioStatus::ok;
            default:
                return audioStatus::unknownProperty;
        }
    }
    const Device* d = device(object);
    if (!d) return audioStatus::badObject;
    switch (a.selector) {
        case name:
            // An absent optional is reported as an unknown property, which is how hasProperty
            // comes to return false for it.
            if (!d->name) return audioStatus::unknownProperty;
            value = *d->name;
            return audioStatus::ok;
        case uid:
            value = d->uid;
            return audioStatus::ok;
        case transport:
            value = d->transport;
            return audioStatus::ok;
        case hidden:
            value = uint32_t(d->hidden);
            return audioStatus::ok;
        // The device's own id stands for its single stream. A side without one is still a success
        // with an empty list, so dataSize gives 4 or 0 and callers must look at the size, not the
        // status.
        case streams:
            if (a.scope != output && a.scope != input) return audioStatus::unknownProperty;
            // One stream for the side the device plays or records on.
            value = (a.scope == output ? d->output : d->input) ? std::vector<AudioObjectID>{object}
                                                               : std::vector<AudioObjectID>{};
            return audioStatus::ok;
        case volume:
            if (a.scope != output || !d->volume) return audioStatus::unknownProperty;
            value = *d->volume;
            return audioStatus::ok;
        case mute:
            if (a.scope != output || !d->muted) return audioStatus::unknownProperty;
            value = uint32_t(*d->muted);
            return audioStatus::ok;
        case jackConnected:
            if (a.scope != output || !d->jackConnected) return audioStatus::unknownProperty;
            value = uint32_t(*d->jackConnected);
            return audioStatus::ok;
        default:
            return audioStatus::unknownProperty;
    }
}

// A new id tells only the device list, since the device's properties are new with it. A known id
// keeps its place in the list and is compared field by field with its former value, so storing an
// equal device tells nobody.
void AudioObjectTable::store(AudioObjectID id, Device device) {
    using namespace audio;
    auto it = std::find_if(devices_.begin(), devices_.end(), [id](auto& p) { return p.first == id; });
    if (it == devices_.end()) {
        devices_.emplace_back(id, std::move(device));
        changed(audioSystemObject, address(devices));
        return;
    }
    // The new value is in place before the first notice is queued, and the old one is kept for the
    // comparisons.
    Device before = std::exchange(it->second, std::move(device));
    const Device& after = it->second;
    if (before.name != after.name) changed(id, address(name));
    if (before.uid != after.uid) changed(id, address(uid));
    if (before.transport != after.transport) changed(id, address(transport));
    if (before.hidden != after.hidden) changed(id, address(hidden));
    if (before.volume != after.volume) changed(id, address(volume, output));
    if (before.muted != after.muted) changed(id, address(mute, output));
    if (before.jackConnected != after.jackConnected) changed(id, address(jackConnected, output));
}

void AudioObjectTable::erase(AudioObjectID id) {
    using namespace audio;
    auto it = std::find_if(devices_.begin(), devices_.end(), [id](auto& p) { return p.first == id; });
    // An unknown id is ignored, so erasing twice tells nothing the second time.
    if (it == devices_.end()) return;
    devices_.erase(it);
    changed(audioSystemObject, address(devices));
    // Whoever listens to the device hears that it went: their next read fails.
    for (auto selector : {name, uid, transport, hidden}) changed(id, address(selector));
    // Told without checking which properties the device had; changed drops those nobody has
    // listened to.
    for (auto selector : {volume, mute, jackConnected}) changed(id, address(selector, output));
}

void AudioObjectTable::clear() {
    // deviceIDs returns a copy, which lets erase shrink the vector during the loop.
    for (auto id : deviceIDs()) erase(id);
    setDefaults(0, 0, 0);
}

// Each exchange stores the new id and compares it with the old, so going from 3, 5, 0 to 5, 5, 0
// tells only the default output's listeners. The ids are not checked against the device list; 0
// means none.
void AudioObjectTable::setDefaults(AudioObjectID output, AudioObjectID systemOutput, AudioObjectID input) {
    using namespace audio;
    if (std::exchange(defaultOutput_, output) != output) changed(audioSystemObject, address(audio::defaultOutput));
    if (std::exchange(defaultSystemOutput_, systemOutput) != systemOutput)
        changed(audioSystemObject, address(audio::defaultSystemOutput));
    if (std::exchange(defaultInput_, input) != input) changed(audioSystemObject, address(audio::defaultInput));
}

// The fallback has no devices but still counts as running, so reading the device list succeeds
// with an empty list.
AudioObjects& AudioObjects::shared() {
    static MemoryAudioObjects none;
    return ServiceSlot<AudioObjects>::get(none);
}
void AudioObjects::setShared(AudioObjects* objects) {
    ServiceSlot<AudioObjects>::set(objects);
}

}  // namespace pelko::platform
