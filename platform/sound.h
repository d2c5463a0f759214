// System sounds and haptic taps. Linux has no haptic performer; the sound player
// comes with the calendar subsystem. Until then both default to the silent memory forms.
#pragma once

#include <string>

namespace pelko::platform {

class SoundPlayer {
public:
    virtual ~SoundPlayer() = default;
    // Plays a named system sound once ("Glass", "Ping"); an unknown name is silent.
    virtual void playSystemSound(const std::string& name) = 0;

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
