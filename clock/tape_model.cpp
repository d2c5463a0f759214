/*
 * Moves the tape and decides which moves are reported. Drags reach push(), which clamps the
 * fractional position and hands the rounded minute to update(); a release goes through settle()
 * and the run loop to glide(). jump() and bind() bypass update(), so they report nothing. Each
 * move first cancels a pending settle, so a late glide cannot pull the tape away from a newer
 * position.
 */
#include "clock/tape_model.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "core/settings.h"
#include "platform/sound.h"
#include "platform/ui/animation.h"

namespace pelko {

TapeModel::TapeModel(platform::RunLoop& loop, platform::Haptics* haptics) : loop_(loop), haptics_(haptics) {}

void TapeModel::jump(int to) {
    settling_.cancel();
    int m = std::clamp(to, lowest, highest);
    minutes = m;
    position = double(m);
}

void TapeModel::push(double right) {
    settling_.cancel();
    position = std::clamp(position.get() - right / pointsPerMinute, double(lowest), double(highest));
    update(int(std::clamp(std::round(position.get()), double(lowest), double(highest))));
}

void TapeModel::settle(double after) {
    settling_.cancel();
    settling_ = loop_.schedule(after, [this] { glide(minutes); });
}

void TapeModel::glide(int to) {
    settling_.cancel();
    int m = std::clamp(to, lowest, highest);
    ui::withAnimation(ui::Animation::spring(0.3, 0.85, 0), [&] { position = double(m); });
    update(m);
}

void TapeModel::bind(int value) {
    const bool first = !bound_;
    // update() stores its minute in bound_, so the same value coming back from the binding stops
    // here. Otherwise a drag resting at 8.25 could have its pending settle cancelled.
    if (bound_ == value) return;
    bound_ = value;
    if (first || value != minutes) jump(value);
}

void TapeModel::update(int m) {
    if (m == minutes) return;
    minutes = m;
    bound_ = m;  // the binding takes it through onChange
    if (onChange) onChange(m);
    if (!(hapticsOn ? hapticsOn() : Settings::shared().haptics.get())) return;
    auto& performer = haptics_ ? *haptics_ : platform::Haptics::shared();
    performer.perform(m % 5 == 0 ? platform::HapticPattern::levelChange : platform::HapticPattern::alignment);
}

void TapeInput::mouseDragged(double x) {
    model_.push(x - lastX_);
    lastX_ = x;
}

void TapeInput::mouseUp() {
    down_ = false;
    model_.settle(0);
}

std::string TapeRuler::label(int m) {
    char text[32];
    if (m <= 59) std::snprintf(text, sizeof text, "%d", m);
    else if (m % 60 != 0) std::snprintf(text, sizeof text, "%d:%02d", m / 60, m % 60);
    else std::snprintf(text, sizeof text, "%dh", m / 60);
    return text;
}

}  // namespace pelko
