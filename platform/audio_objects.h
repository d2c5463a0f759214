// The sound devices as audio objects with properties: what the volume monitor, the outputs
// menu, the media keys and the headphone handling read, set and listen to. Objects are
// numbers: the system object is 1 (device list, defaults), every sound device has its own,
// and 0 is none. A property is named by an address of three four-character codes.
// Linux: PulseAudio's sinks and sources (platform/linux/pulse_audio_objects.h); tests use the
// memory form (platform/memory/memory_audio_objects.h). Main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "platform/published.h"
#include "platform/run_loop.h"

namespace pelko::platform {

using AudioObjectID = uint32_t;
inline constexpr AudioObjectID audioSystemObject = 1;
inline constexpr AudioObjectID audioObjectNone = 0;

// "abcd" → 'a' in the most significant byte.
constexpr uint32_t fourCharCode(const char (&code)[5]) {
    return uint32_t(uint8_t(code[0])) << 24 | uint32_t(uint8_t(code[1])) << 16 | uint32_t(uint8_t(code[2])) << 8 |
           uint32_t(uint8_t(code[3]));
}
std::string fourCharText(uint32_t code);

struct AudioPropertyAddress {
    uint32_t selector = 0;
    uint32_t scope = 0;
    uint32_t element = 0;  // 0: the main element
    auto operator<=>(const AudioPropertyAddress&) const = default;
};

namespace audio {
// Scopes.
inline constexpr uint32_t global = fourCharCode("glob");
inline constexpr uint32_t output = fourCharCode("outp");
inline constexpr uint32_t input = fourCharCode("inpt");
// Selectors, and the value each holds.
inline constexpr uint32_t devices = fourCharCode("dev#");              // objects: every device
inline constexpr uint32_t defaultOutput = fourCharCode("dOut");        // object
inline constexpr uint32_t defaultInput = fourCharCode("dIn ");         // object
inline constexpr uint32_t defaultSystemOutput = fourCharCode("sOut");  // object: alert sounds
inline constexpr uint32_t streams = fourCharCode("stm#");              // objects: streams on the scope's side
inline constexpr uint32_t hidden = fourCharCode("hidn");               // UInt32, non-zero: hidden
inline constexpr uint32_t transport = fourCharCode("tran");            // UInt32 code (below)
inline constexpr uint32_t name = fourCharCode("lnam");                 // text
inline constexpr uint32_t uid = fourCharCode("uid ");                  // text
inline constexpr uint32_t volume = fourCharCode("vmvc");               // Float32, 0 to 1
inline constexpr uint32_t mute = fourCharCode("mute");                 // UInt32, non-zero: muted
// UInt32, non-zero: something is plugged into the device's headphone jack (a headphone port
// that is not known to be unavailable); only devices that have a headphone port have it.
inline constexpr uint32_t jackConnected = fourCharCode("jack");
// Transport types.
inline constexpr uint32_t bluetooth = fourCharCode("blue");
inline constexpr uint32_t bluetoothLE = fourCharCode("blea");
inline constexpr uint32_t builtIn = fourCharCode("bltn");
inline constexpr uint32_t usb = fourCharCode("usb ");
inline constexpr uint32_t airPlay = fourCharCode("airp");
inline constexpr uint32_t hdmi = fourCharCode("hdmi");
inline constexpr uint32_t displayPort = fourCharCode("dprt");
inline constexpr uint32_t aggregate = fourCharCode("grup");
inline constexpr uint32_t virtualDevice = fourCharCode("virt");

constexpr AudioPropertyAddress address(uint32_t selector, uint32_t scope = global) {
    return {selector, scope, 0};
}
}  // namespace audio

// A property's value, as the property holds it.
using AudioValue = std::variant<uint32_t, float, std::string, std::vector<AudioObjectID>>;

// Results: 0 is success; the others are four-character codes.
namespace audioStatus {
inline constexpr int32_t ok = 0;
inline constexpr int32_t notRunning = int32_t(fourCharCode("stop"));  // no sound server
inline constexpr int32_t badObject = int32_t(fourCharCode("!obj"));
inline constexpr int32_t unknownProperty = int32_t(fourCharCode("who?"));
inline constexpr int32_t notSettable = int32_t(fourCharCode("nope"));
inline constexpr int32_t badValue = int32_t(fourCharCode("!dat"));
}  // namespace audioStatus

class AudioObjects {
public:
    explicit AudioObjects(RunLoop& loop);
    // Tells its listeners on whichever loop is the main one at the time.
    AudioObjects();
    virtual ~AudioObjects();
    AudioObjects(const AudioObjects&) = delete;
    AudioObjects& operator=(const AudioObjects&) = delete;

    virtual bool hasProperty(AudioObjectID object, const AudioPropertyAddress& address) = 0;
    virtual int32_t isSettable(AudioObjectID object, const AudioPropertyAddress& address, bool& settable) = 0;
    virtual int32_t get(AudioObjectID object, const AudioPropertyAddress& address, AudioValue& value) = 0;
    // Takes effect at once for later reads; the sound server follows.
    virtual int32_t set(AudioObjectID object, const AudioPropertyAddress& address, const AudioValue& value) = 0;

    // The size of the value in bytes (four a number or an object, a text's length).
    int32_t dataSize(AudioObjectID object, const AudioPropertyAddress& address, uint32_t& size);
    // Typed reads: none on any failure or a value of another type.
    std::optional<uint32_t> getUInt32(AudioObjectID object, const AudioPropertyAddress& address);
    std::optional<float> getFloat(AudioObjectID object, const AudioPropertyAddress& address);
    std::optional<std::string> getString(AudioObjectID object, const AudioPropertyAddress& address);
    std::optional<std::vector<AudioObjectID>> getObjects(AudioObjectID object, const AudioPropertyAddress& address);

    // Calls the listener on the loop after the property has changed (its value, or the object
    // went away), until the subscription ends; an ended one is never called again.
    [[nodiscard]] Subscription addListener(AudioObjectID object, const AudioPropertyAddress& address,
                                           std::function<void()> listener);

    // The program's layer: the memory one (no devices) until the desktop installs its own.
    static AudioObjects& shared();
    static void setShared(AudioObjects* objects);

protected:
    // The forms call this for every property whose value changed; listeners hear on the next turn.
    void changed(AudioObjectID object, const AudioPropertyAddress& address);
    RunLoop& loop() const { return loop_ ? *loop_ : RunLoop::main(); }

private:
    RunLoop* loop_ = nullptr;
    struct Listeners;
    std::shared_ptr<Listeners> listeners_;
};

// The devices and the system's defaults kept as values, answering every read; the forms keep
// it current and it tells the listeners of each property whose value changed.
class AudioObjectTable : public AudioObjects {
public:
    // One device's properties.
    struct Device {
        std::optional<std::string> name;  // none: no name property
        std::string uid;
        uint32_t transport = 0;
        bool output = false;  // has a stream on that side
        bool input = false;
        bool hidden = false;
        std::optional<float> volume;  // the output side's, 0 to 1; none: no volume property
        bool volumeSettable = true;
        std::optional<bool> muted;  // none: no mute property
        std::optional<bool> jackConnected;  // the output side's; none: no headphone port
        bool operator==(const Device&) const = default;
    };

    using AudioObjects::AudioObjects;

    bool hasProperty(AudioObjectID object, const AudioPropertyAddress& address) override;
    int32_t isSettable(AudioObjectID object, const AudioPropertyAddress& address, bool& settable) override;
    int32_t get(AudioObjectID object, const AudioPropertyAddress& address, AudioValue& value) override;

    const Device* device(AudioObjectID id) const;
    // The device list in its order.
    std::vector<AudioObjectID> deviceIDs() const;

protected:
    // Adds or replaces a device (a new one goes to the end of the list).
    void store(AudioObjectID id, Device device);
    void erase(AudioObjectID id);
    void clear();
    void setDefaults(AudioObjectID output, AudioObjectID systemOutput, AudioObjectID input);
    AudioObjectID defaultOutput() const { return defaultOutput_; }
    AudioObjectID defaultSystemOutput() const { return defaultSystemOutput_; }
    AudioObjectID defaultInput() const { return defaultInput_; }
    // False: every call fails as with no sound server to ask.
    void setRunning(bool running) { running_ = running; }
    bool isRunning() const { return running_; }

private:
    bool running_ = true;
    std::vector<std::pair<AudioObjectID, Device>> devices_;
    AudioObjectID defaultOutput_ = 0, defaultSystemOutput_ = 0, defaultInput_ = 0;
};

}  // namespace pelko::platform
