/*
 * Models a reading as finished stretches plus the one now running, with times passed in by the
 * caller, so no timer is needed here. `start` resets the count, `pauseOrResume` closes or opens a
 * stretch, and `progress` compares the seconds read with the length at the current pace.
 */
#include "more_addons/teleprompter.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <cmath>

namespace pelko {

int countWords(std::string_view text) {
    int words = 0;
    bool inWord = false;
    const int32_t size = int32_t(text.size());
    for (int32_t i = 0; i < size;) {
        UChar32 c;
        // Advances `i` past the character. Malformed UTF-8 gives a negative value, which counts as
        // part of a word.
        U8_NEXT(text.data(), i, size, c);
        const bool space = c >= 0 && u_isUWhiteSpace(c);
        if (!space && !inWord) ++words;
        inWord = !space;
    }
    return words;
}

Teleprompter::Teleprompter(platform::Defaults& defaults) : defaults_(defaults) {
    // Stored values are loaded before the observers below are attached, so loading does not write
    // them back.
    script = defaults.stringForKey(scriptKey).value_or("");
    double stored = defaults.doubleForKey(paceKey);
    pace = stored > 0 ? stored : 130;  // NaN fails the test too
    script
        .afterSet([this](const std::string& s) {
            if (!isDemo) defaults_.set(scriptKey, s);
        })
        .store(bag_);
    pace.afterSet([this](double p) {
            if (!isDemo) defaults_.set(paceKey, p);
        })
        .store(bag_);
}

Teleprompter::~Teleprompter() {
    if (awake_ != platform::IdleInhibitor::none) platform::IdleInhibitor::shared().release(awake_);
}

int Teleprompter::words() const {
    return countWords(script.get());
}

double Teleprompter::length() const {
    return words() / std::max(pace.get(), 1.0) * 60;
}

double Teleprompter::progress(Date at) const {
    double elapsed = read;
    if (isRunning.get() && !isPaused.get()) elapsed += at - began;
    const double total = length();
    // A script without words has length 0; returning here avoids dividing by it.
    if (!(total > 0)) return 1;
    return std::min(elapsed / total, 1.0);
}

void Teleprompter::start(Date at) {
    if (words() == 0) return;
    read = 0;
    began = at;
    isPaused_ = false;
    isRunning_ = true;
    auto& inhibitor = platform::IdleInhibitor::shared();
    // Restarting during a reading drops the earlier hold first, or it would never be released.
    if (awake_ != platform::IdleInhibitor::none) inhibitor.release(awake_);
    awake_ = inhibitor.inhibit(awakeReason);
}

void Teleprompter::pauseOrResume(Date at) {
    // Pausing at 130 a stretch begun at 100 adds 30 to `read`; after resuming at 200, the elapsed
    // time at 210 is 40.
    if (isPaused.get())
        began = at;
    else
        read += at - began;
    isPaused_ = !isPaused.get();
}

void Teleprompter::stop() {
    isRunning_ = false;
    isPaused_ = false;
    if (awake_ != platform::IdleInhibitor::none) {
        platform::IdleInhibitor::shared().release(awake_);
        awake_ = platform::IdleInhibitor::none;
    }
}

void Teleprompter::showDemo(bool running, double readSeconds) {
    isRunning_ = running;
    // Marked as paused so that `progress` stays at `readSeconds` and ignores `began`.
    isPaused_ = running;
    read = readSeconds;
}

}  // namespace pelko
