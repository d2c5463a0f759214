/*
 * Watches the default sound output and input and steps in at two moments: when headphones go away
 * and sound would fall to the built-in speakers, and when newly connected Bluetooth headphones
 * take over the microphone. setRunning() records the current devices and attaches the listeners;
 * outputChanged() and inputChanged() then compare each change with the last known device. The two
 * are tied by headphonesConnectedAt_, which the output side stamps and the input side uses up.
 * Both corrections hand their callback an undo action.
 */
#include "monitors/headphone_helper.h"

#include <algorithm>

#include "core/settings.h"
#include "media/system_outputs.h"
#include "platform/utf8.h"

namespace pelko {

using namespace platform;

namespace {

bool contains(const std::string& text, std::string_view part) {
    return text.find(part) != std::string::npos;
}

bool isBluetooth(uint32_t transport) {
    return transport == audio::bluetooth || transport == audio::bluetoothLE;
}

}  // namespace

HeadphoneHelper::HeadphoneHelper(RunLoop& loop, AudioObjects* audio) : loop_(loop), audio_(audio) {}

// The transport is looked at first, then the lowercased name. Bluetooth counts as headphones
// unless a speaker word appears anywhere in the name, so "Car Audio" is other. USB needs a
// headphone word to count. Speakers come from the built-in transport alone, which limits the
// muting in outputChanged() to the built-in ones.
HeadphoneHelper::Kind HeadphoneHelper::kind(const std::string& name, uint32_t transport, const std::string& uid) {
    const auto n = platform::asciiLowercased(name);
    if (isBluetooth(transport)) {
        static constexpr std::string_view speakerWords[] = {"speaker",   "soundlink", "homepod", "boom",
                                                            "flip",      "charge",    "pill",    "sonos",
                                                            "bose home", "soundbar",  "car"};
        for (auto word : speakerWords)
            if (contains(n, word)) return Kind::other;
        return Kind::headphones;
    }
    if (transport == audio::builtIn)
        return contains(n, "headphone") || contains(platform::asciiLowercased(uid), "headphone") ? Kind::headphones
                                                                                                 : Kind::speakers;
    if (transport == audio::usb)
        return contains(n, "headphone") || contains(n, "headset") ? Kind::headphones : Kind::other;
    return Kind::other;
}

void HeadphoneHelper::setRunning(bool on) {
    if (on == running_) return;
    running_ = on;
    if (on) {
        auto& layer = audio();
        // Set before output() and follow() are called, as follow() attaches its listeners through
        // this pointer.
        listening_ = &layer;
        auto current = layer.getUInt32(audioSystemObject, audio::address(audio::defaultOutput)).value_or(0);
        // Headphones already in use at the start are recorded without a connection time, so they
        // do not count as just connected.
        lastOutput_ = output(current);
        follow(current);
        lastInput_ = layer.getUInt32(audioSystemObject, audio::address(audio::defaultInput)).value_or(0);
        std::weak_ptr<int> life = life_;
        outputListener_ = layer.addListener(audioSystemObject, audio::address(audio::defaultOutput), [this, life] {
            if (!life.expired()) outputChanged();
        });
        inputListener_ = layer.addListener(audioSystemObject, audio::address(audio::defaultInput), [this, life] {
            if (!life.expired()) inputChanged();
        });
    } else {
        outputListener_ = {};
        inputListener_ = {};
        portListener_ = {};
        jackListener_ = {};
        // Cleared so that the next start attaches listeners even if the device is the same;
        // follow() returns early on an unchanged id.
        followed_ = 0;
        listening_ = nullptr;
        lastOutput_.reset();
        headphonesConnectedAt_.reset();
    }
}

std::optional<HeadphoneHelper::Output> HeadphoneHelper::output(AudioObjectID id) {
    auto& layer = listening_ ? *listening_ : audio();
    for (auto& d : SystemOutputs::all(layer))
        if (d.id == id) return Output{id, d.name, kind(d.name, d.transport, string(id, audio::uid))};
    return std::nullopt;
}

std::vector<AudioObjectID> HeadphoneHelper::inputs() {
    auto& layer = listening_ ? *listening_ : audio();
    std::vector<AudioObjectID> out;
    for (auto id :
         layer.getObjects(audioSystemObject, audio::address(audio::devices)).value_or(std::vector<AudioObjectID>{})) {
        uint32_t size = 0;
        // The call returns 0 on success, and a device with at least one input stream has a size
        // above zero.
        if (layer.dataSize(id, audio::address(audio::streams, audio::input), size) == 0 && size > 0) out.push_back(id);
    }
    return out;
}

std::string HeadphoneHelper::string(AudioObjectID id, uint32_t selector) {
    auto& layer = listening_ ? *listening_ : audio();
    return layer.getString(id, audio::address(selector)).value_or("");
}

void HeadphoneHelper::follow(AudioObjectID id) {
    if (id == followed_) return;
    followed_ = id;
    portListener_ = {};
    jackListener_ = {};
    if (!id) return;
    std::weak_ptr<int> life = life_;
    auto changed = [this, life] {
        if (!life.expired()) outputChanged();
    };
    // The device can stay the default while its active port changes, which the system-wide
    // listener would not report; its uid and jack are therefore watched as well.
    portListener_ = listening_->addListener(id, audio::address(audio::uid), changed);
    jackListener_ = listening_->addListener(id, audio::address(audio::jackConnected, audio::output), changed);
}

void HeadphoneHelper::outputChanged() {
    if (!running_) return;
    auto& layer = *listening_;
    auto current = layer.getUInt32(audioSystemObject, audio::address(audio::defaultOutput)).value_or(0);
    follow(current);
    auto next = output(current);
    // An output that is not listed leaves lastOutput_ alone, so headphones followed by a passing
    // unknown device are still remembered as the previous output.
    if (!next || lastOutput_ == next) return;
    auto previous = lastOutput_;
    lastOutput_ = next;
    // Moving from one pair of headphones to another does not restart the time.
    if (next->kind == Kind::headphones && (!previous || previous->kind != Kind::headphones))
        headphonesConnectedAt_ = loop_.now();
    if (!Settings::shared().headphonesSilence.get() || !previous) return;

    auto listed = SystemOutputs::all(layer);
    bool gone = std::none_of(listed.begin(), listed.end(), [&](auto& d) { return d.id == previous->id; });
    // On the same device (its active port moved): gone only once nothing is in its jack.
    const auto jackAddress = audio::address(audio::jackConnected, audio::output);
    // A jack value that cannot be read counts as 1, still plugged in, so doubt leads to no muting.
    if (!gone && previous->id == next->id)
        gone = layer.hasProperty(next->id, jackAddress) && layer.getUInt32(next->id, jackAddress).value_or(1) == 0;
    const auto muteAddress = audio::address(audio::mute, audio::output);
    const auto volumeAddress = audio::address(audio::volume, audio::output);
    bool muted = layer.hasProperty(next->id, muteAddress) && layer.getUInt32(next->id, muteAddress).value_or(0) != 0;
    bool audible = true;
    if (layer.hasProperty(next->id, volumeAddress))
        audible = layer.getFloat(next->id, volumeAddress).value_or(1.0f) > 0.01f;
    // Choosing the speakers by hand while the headphones stay connected ends here, since gone is
    // false. So do speakers that are already muted or at a volume of 0.01 or less.
    if (previous->kind != Kind::headphones || next->kind != Kind::speakers || !gone || muted || !audible) return;

    layer.set(next->id, muteAddress, uint32_t(1));
    if (isPlaying && isPlaying() && pause) pause();
    if (onSilenced) {
        auto* target = &layer;
        auto speakers = next->id;
        // The layer outlives the helper: it is the program's for the whole run.
        onSilenced(previous->name,
                   [target, speakers, muteAddress] { target->set(speakers, muteAddress, uint32_t(0)); });
    }
}

void HeadphoneHelper::inputChanged() {
    if (!running_) return;
    auto& layer = *listening_;
    auto device = layer.getUInt32(audioSystemObject, audio::address(audio::defaultInput)).value_or(0);
    auto previous = lastInput_;
    lastInput_ = device;
    if (!Settings::shared().headphonesKeepMic.get() || device == previous || previous == 0) return;
    bool bluetooth = isBluetooth(layer.getUInt32(device, audio::address(audio::transport)).value_or(0));
    auto present = inputs();
    // The old microphone must still exist and the headphones must have connected less than 8
    // seconds ago: connected at 100, a switch at 107.9 is reversed and one at 108 is left.
    if (std::find(present.begin(), present.end(), previous) == present.end() || !headphonesConnectedAt_ ||
        loop_.now() - *headphonesConnectedAt_ >= 8 || !bluetooth)
        return;
    // One connection allows one correction, so picking the headset's microphone again right
    // afterwards is respected.
    headphonesConnectedAt_.reset();
    layer.set(audioSystemObject, audio::address(audio::defaultInput), uint32_t(previous));
    // The change made above triggers this listener too; with the old device recorded, that call
    // sees no difference and returns.
    lastInput_ = previous;
    if (onMicrophoneKept) {
        std::weak_ptr<int> life = life_;
        auto* target = &layer;
        // The undo restores the input even if the helper is gone, and touches lastInput_ only
        // while it lives.
        onMicrophoneKept(string(previous, audio::name), [this, life, target, device] {
            target->set(audioSystemObject, audio::address(audio::defaultInput), uint32_t(device));
            if (!life.expired()) lastInput_ = device;
        });
    }
}

}  // namespace pelko
