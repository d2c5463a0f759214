// Named system sounds on Linux: the freedesktop sound theme's events, played through
// libcanberra (on PulseAudio, or PipeWire's Pulse server). The names the alerts use ("Glass",
// "Ping", …) map to theme events through one table; a name it lacks is silent.
#pragma once

#include <memory>
#include <optional>
#include <string_view>

#include "platform/sound.h"

struct ca_context;

namespace pelko::platform {

class CanberraSoundPlayer final : public SoundPlayer {
public:
    // None when libcanberra finds no sound driver.
    static std::unique_ptr<CanberraSoundPlayer> open();
    ~CanberraSoundPlayer() override;

    void playSystemSound(const std::string& name) override;
    void stopSystemSounds() override;

    // The theme event that stands for a system sound's name.
    static std::optional<std::string_view> themeEvent(std::string_view name);

private:
    explicit CanberraSoundPlayer(ca_context* context) : context_(context) {}
    ca_context* context_;
};

}  // namespace pelko::platform
