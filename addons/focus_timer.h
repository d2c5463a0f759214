// The focus add-on's timer: a work phase, then a break, as the settings' minutes say.
// Held by the add-on registry; the notch controller sets onDone.
// FIXME: pausing, resuming and the daily count's persistence come with the add-ons issue.
#pragma once

#include <functional>
#include <optional>

#include "platform/published.h"
#include "platform/run_loop.h"

namespace pelko {

class FocusTimer : public ObservableObject {
public:
    enum class Phase { work, rest };

    explicit FocusTimer(platform::RunLoop& loop) : loop_(loop) {}

    Published<Phase> phase{this, Phase::work};
    Published<int> finished{this, 0};  // work phases finished today
    std::function<void(Phase)> onDone;

    bool isActive() const { return end_.has_value() || pausedRemaining_.has_value(); }
    bool isRunning() const { return end_.has_value(); }
    double remaining(Date at) const;
    // Runs the phase for the given seconds, or its configured length.
    void start(Phase p, std::optional<double> length = std::nullopt);
    void stop();
    static double length(Phase p);

private:
    void ranOut();

    platform::RunLoop& loop_;
    std::optional<Date> end_;
    std::optional<double> pausedRemaining_;
    platform::Cancellable tick_;
};

}  // namespace pelko
