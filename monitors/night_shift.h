// Night Shift: the system's own warm-colour setting, the way the warm screen warms machines
// whose screens ignore changed ramps. NightShift drives a blue-light client through its four
// calls and keeps the user's own state under "warmNightShiftBefore" until it is put back.
// Linux has no such client: none is installed, so NightShift::make() gives none and the warm
// screen uses the ramps; tests install the memory client.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/defaults.h"

namespace pelko {

class NightShiftControl {
public:
    virtual ~NightShiftControl() = default;
    virtual void warm(double amount) = 0;  // 0 to 1
    virtual void restore() = 0;
    // Called once when the engine is made: puts back what an earlier run left.
    virtual void recovery() = 0;
};

// The blue-light client's calls, as Night Shift answers them.
class BlueLightClient {
public:
    virtual ~BlueLightClient() = default;
    // Fills a 128-byte status record (byte 1: enabled, byte 32: available); false on failure.
    virtual bool getBlueLightStatus(uint8_t* record) = 0;
    virtual bool getStrength(float* strength) = 0;
    virtual void setStrength(float strength, bool commit) = 0;
    virtual void setEnabled(bool enabled) = 0;

    // None on Linux unless installed.
    static BlueLightClient* shared();
    static void setShared(BlueLightClient* client);
};

class MemoryBlueLightClient final : public BlueLightClient {
public:
    bool getBlueLightStatus(uint8_t* record) override;
    bool getStrength(float* strength) override;
    void setStrength(float strength, bool commit) override;
    void setEnabled(bool enabled) override;

    bool available = true, enabled = false, answers = true;
    float strength = 0.5f;
    std::vector<std::string> calls;
};

class NightShift final : public NightShiftControl {
public:
    static constexpr const char* key = "warmNightShiftBefore";
    // None when there is no client, or Night Shift is not available on it.
    static std::unique_ptr<NightShift> make(platform::Defaults& defaults,
                                            BlueLightClient* client = BlueLightClient::shared());

    void warm(double amount) override;
    void restore() override;
    void recovery() override { restore(); }

private:
    NightShift(platform::Defaults& defaults, BlueLightClient& client) : defaults_(defaults), client_(client) {}
    struct Status {
        bool enabled, available;
    };
    std::optional<Status> status();
    std::optional<float> strength();

    platform::Defaults& defaults_;
    BlueLightClient& client_;
};

}  // namespace pelko
