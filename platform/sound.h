// System sounds and haptic taps. On Linux the sounds are the freedesktop sound theme's, played
// through libcanberra (platform/linux/canberra_sound_player.h), which the program installs;
// Linux has no haptic performer, so taps are only recorded.
#pragma once

#include <string>

namespace pelko::platform {

class SoundPlayer {
public:
    virtual ~SoundPlayer() = default;
    // Plays a named system sound once ("Glass", "Ping"); an unknown name is silent.
    virtual void playSystemSound(const std::string& name) = 0;
    // Ends the sounds this player started that still play.
    virtual void stopSystemSounds() {}

    static SoundPlayer& shared();
    static void setShared(SoundPlayer* player);
};

enum class HapticPattern { alignment, levelChange };

class Haptics {
public:
    virtual ~Haptics() = default;
    // Performs at once (not at the next screen refresh).
    virtual void perform(HapticPattern pattern) = 0;

    static Haptics& shared();
    static void setShared(Haptics* haptics);
};

}  // namespace pelko::platform
