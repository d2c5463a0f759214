/*
 * Turns the list of applications using the microphone into at most one call. A timer feeds
 * recordingApps() to update(), which remembers the list's leader as candidate and promotes it if
 * it leads again at the next poll. Both live on the run loop's timer, and switching resets them.
 */
#include "notch/call_monitor.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>

#include "platform/bundle.h"
#include "platform/recording_apps.h"

namespace pelko {

namespace {
std::string lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return s;
}
}  // namespace

void CallMonitor::setRunning(bool on) {
    if (isRunning() == on) return;
    timer_.cancel();
    candidate_.reset();
    setCall(std::nullopt);
    if (on) {
        // The timer is cancelled with this object, so the tick may use it.
        timer_ = loop_.repeating(2, [this] { update(recordingApps(), loop_.now()); }, 0.5);
    }
}

void CallMonitor::update(const std::vector<std::string>& apps, Date now) {
    // The current call need not lead the list, just appear in it, so a second recorder cannot
    // displace it.
    if (call.get() && std::find(apps.begin(), apps.end(), call.get()->bundleID) != apps.end()) return;
    setCall(std::nullopt);
    if (apps.empty()) {
        candidate_.reset();
        return;
    }
    const auto& first = apps.front();
    if (candidate_ && candidate_->bundleID == first) {
        // The candidate keeps the time of its first poll: leading at 10 s and 12 s gives a call
        // since 10 s.
        setCall(candidate_);
        return;
    }
    candidate_ = Call{first, now};
}

void CallMonitor::setCall(std::optional<Call> c) {
    if (call.get() != c) call = std::move(c);
}

std::vector<std::string> CallMonitor::recordingApps() {
    std::vector<std::string> out;
    int self = int(getpid());
    for (auto& p : platform::RecordingApps::shared().list()) {
        if (p.pid == self || p.bundleID.empty() || isBackground(p.bundleID)) continue;
        out.push_back(owner(p.bundleID));
    }
    return out;
}

bool CallMonitor::isBackground(const std::string& bundleID) {
    auto id = lower(bundleID);
    if (id.starts_with(productPrefix)) return true;
    if (id == lower(platform::Bundle::identifier())) return true;
    if (id.starts_with("com.apple.")) {
        for (const char* word : {"corespeech", "siri", "assistant", "controlcenter", "heard", "voicetrigger",
                                 "dictation", "speech", "coreaudio", "audiod"})
            if (id.find(word) != std::string::npos) return true;
    }
    return false;
}

std::string CallMonitor::owner(const std::string& bundleID) {
    // Lowering works byte by byte and keeps the length, so the position also fits the original
    // spelling.
    auto at = lower(bundleID).find(".helper");
    return at == std::string::npos ? bundleID : bundleID.substr(0, at);
}

}  // namespace pelko
