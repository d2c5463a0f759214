#include "platform/sound.h"

#include "platform/memory/sound.h"
#include "platform/service_slot.h"

namespace pelko::platform {

// The program installs the libcanberra player at start-up when a sound driver answers.
SoundPlayer& SoundPlayer::shared() {
    static MemorySoundPlayer silent;
    return ServiceSlot<SoundPlayer>::get(silent);
}
void SoundPlayer::setShared(SoundPlayer* player) { ServiceSlot<SoundPlayer>::set(player); }

// Linux has no haptic performer: taps go nowhere.
Haptics& Haptics::shared() {
    static MemoryHaptics none;
    return ServiceSlot<Haptics>::get(none);
}
void Haptics::setShared(Haptics* haptics) { ServiceSlot<Haptics>::set(haptics); }

}  // namespace pelko::platform
