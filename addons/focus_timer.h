// The focus add-on's timer: work phases and breaks. A phase runs for the settings' minutes
// (or a length given), can be paused, resumed and stopped; when it runs out the timer turns
// to the other phase without starting it, counts a finished work phase towards today's
// count, and tells its owner through onDone. Held by the add-on registry for the whole run;
// nothing of it is stored.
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
    ~FocusTimer() override;

    Published<Phase> phase{this, Phase::work};               // the phase that runs, is paused, or comes next
    Published<std::optional<Date>> end{this};                // set exactly while a phase runs
    Published<std::optional<double>> pausedRemaining{this};  // seconds left, set exactly while paused
    Published<int> finished{this, 0};                        // work phases completed on the day of the last one
    std::function<void(Phase)> onDone;                       // the phase that has just run out

    bool isRunning() const { return end->has_value(); }
    bool isActive() const { return end->has_value() || pausedRemaining->has_value(); }

    // The settings' minutes of the phase, in seconds, read at each call.
    static double length(Phase p);
    // Running: the seconds to the end, never below 0; paused: what was left; idle: the phase's length.
    double remaining(Date at) const;

    // Runs the phase for the length, or for its configured length; a phase that ran or was
    // paused is replaced without a report.
    void start(Phase p, std::optional<double> length = std::nullopt);
    void pause();
    void resume();
    void stop();
    // A fixed look for pictures: running with the seconds left (idle with none), never running out.
    void showDemo(std::optional<double> remaining, Phase p, int finishedCount);

private:
    void run(double seconds);
    void ranOut();

    platform::RunLoop& loop_;
    platform::Cancellable timer_;
    std::optional<Date> finishedOn_;  // none: the distant past
    std::shared_ptr<int> life_ = std::make_shared<int>(0);
};

}  // namespace pelko
