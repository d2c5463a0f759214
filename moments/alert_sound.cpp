/*
 * Plays system sounds with an optional haptic tap, and rings by playing one again from a timer
 * that ends itself.
 */
#include "moments/alert_sound.h"

#include "platform/sound.h"

namespace pelko {

AlertSound::AlertSound(platform::RunLoop& loop, std::function<bool()> hapticsOn)
    : loop_(loop), hapticsOn_(std::move(hapticsOn)) {}

void AlertSound::ring() {
    // An earlier ring ends first, so its minute starts afresh.
    stop();
    stopAt_ = loop_.now() + 60;
    play("Glass");
    // The timer dies with this object, so the tick may use it freely.
    timer_ = loop_.repeating(1.6, [this] {
        // Ticks at 1.6 s steps: the one at 59.2 s still plays, the one at 60.8 s ends the ring.
        if (loop_.now() > stopAt_) {
            timer_.cancel();
            return;
        }
        play("Glass");
    });
}

void AlertSound::play(const std::string& name) {
    platform::SoundPlayer::shared().playSystemSound(name);
    if (hapticsOn_ && hapticsOn_()) platform::Haptics::shared().perform(platform::HapticPattern::levelChange);
}

void AlertSound::stop() {
    // A single chime has no timer, so it is left to finish.
    if (!timer_.isActive()) return;
    timer_.cancel();
    platform::SoundPlayer::shared().stopSystemSounds();
}

}  // namespace pelko
