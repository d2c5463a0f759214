// Sounds and taps that are only recorded: tests read what was played.
#pragma once

#include <string>
#include <vector>

#include "platform/sound.h"

namespace pelko::platform {

class MemorySoundPlayer final : public SoundPlayer {
public:
    void playSystemSound(const std::string& name) override { played.push_back(name); }
    void stopSystemSounds() override { ++stops; }
    std::vector<std::string> played;
    int stops = 0;
};

class MemoryHaptics final : public Haptics {
public:
    void perform(HapticPattern pattern) override { performed.push_back(pattern); }
    std::vector<HapticPattern> performed;
};

}  // namespace pelko::platform
