// Whether the user is in a call: an application that leads the list of microphone users at
// two polls in a row becomes the call, and stays it while it records at all.
// The add-on registry creates one and switches it on while calls or moments need it.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/published.h"
#include "platform/run_loop.h"

namespace pelko {

class CallMonitor : public ObservableObject {
public:
    struct Call {
        std::string bundleID;
        Date since = 0;  // when it first led the list
        bool operator==(const Call&) const = default;
    };

    explicit CallMonitor(platform::RunLoop& loop) : loop_(loop) {}

    Published<std::optional<Call>> call{this};

    // Polls every 2 s while on; switching clears the call and the candidate.
    void setRunning(bool on);
    bool isRunning() const { return timer_.isActive(); }
    // One poll's decision over the recording applications (owners' identifiers, in list order).
    void update(const std::vector<std::string>& apps, Date now);
    // Stages a call without touching the candidate or the timer.
    void showDemo(std::optional<Call> c) { setCall(std::move(c)); }

    // Owners' identifiers of the processes recording now, system and own processes left out.
    static std::vector<std::string> recordingApps();
    static bool isBackground(const std::string& bundleID);
    // The application that a helper process belongs to ("com.example.app.helper.renderer" → "com.example.app").
    static std::string owner(const std::string& bundleID);
    // Every identifier of this product starts with it.
    static constexpr const char* productPrefix = "local.pelko.";

private:
    void setCall(std::optional<Call> c);

    platform::RunLoop& loop_;
    std::optional<Call> candidate_;
    platform::Cancellable timer_;
};

}  // namespace pelko
