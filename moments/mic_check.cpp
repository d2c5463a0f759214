#include "moments/mic_check.h"

#include <algorithm>
#include <cmath>

namespace pelko {

MicCheck::MicCheck(platform::RunLoop& loop) : loop_(loop) {}

MicCheck::~MicCheck() {
    // The owner would stop it first; a check that outlives nothing leaves nothing open.
    timer_.cancel();
    listening_.reset();
}

double MicCheck::levelFor(double decibels) {
    if (std::isnan(decibels)) return 0;
    return std::clamp((decibels + 55) / 45, 0.0, 1.0);
}

void MicCheck::start() {
    if (status.get() == Status::listening) return;
    // The input opening is the permission on this system: there is nothing to ask first.
    begin();
}

void MicCheck::begin() {
    auto alive = std::weak_ptr<int>(life_);
    auto opened = platform::Microphone::shared().listen(
        [this, alive](const float* samples, size_t frames, const platform::AudioCapture::Format& format) {
            if (!alive.expired()) hear(samples, frames, format.channels);
        },
        [this, alive](platform::Microphone::Failure failure) {
            if (alive.expired() || !listening_) return;
            stop();
            status = failure == platform::Microphone::Failure::denied ? Status::denied : Status::unavailable;
        });
    if (!opened) {
        status = Status::unavailable;
        return;
    }
    timer_.cancel();
    listening_ = std::move(opened);
    sums_.clear();
    frames_ = 0;
    power_.clear();
    heard = false;
    status = Status::listening;
    timer_ = loop_.repeating(interval, [this] { read(); });
}

void MicCheck::hear(const float* interleaved, size_t frames, int channels) {
    if (channels <= 0) return;
    if (sums_.size() != size_t(channels)) {
        sums_.assign(size_t(channels), 0);
        frames_ = 0;
    }
    for (size_t f = 0; f < frames; ++f)
        for (int c = 0; c < channels; ++c) {
            const double v = interleaved[f * size_t(channels) + size_t(c)];
            sums_[size_t(c)] += v * v;
        }
    frames_ += frames;
}

void MicCheck::read() {
    if (!listening_) return;
    // The power of what came since the last tick; the same as before when nothing came.
    if (frames_ > 0) {
        power_.resize(sums_.size());
        for (size_t c = 0; c < sums_.size(); ++c) {
            power_[c] = float(10 * std::log10(sums_[c] / double(frames_)));
            sums_[c] = 0;
        }
        frames_ = 0;
    }
    if (power_.empty()) return;
    const float loudest = *std::max_element(power_.begin(), power_.end());
    level.set(levelFor(loudest));  // every tick, changed or not
    if (level.get() > heardLevel && !heard.get()) heard = true;
}

void MicCheck::stop() {
    timer_.cancel();
    listening_.reset();
    level = 0.0;
    if (status.get() == Status::listening) status = Status::off;
}

void MicCheck::showDemo(double demoLevel) {
    status = Status::listening;
    level = demoLevel;
    heard = true;
}

}  // namespace pelko
