// The time tape's model: a ruler of minutes (1 to 1440) that the user drags sideways. The
// position follows the hand fractionally; each whole minute passed is reported once through
// onChange with a haptic detent, and on release the ruler settles on the whole minute.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "platform/published.h"
#include "platform/run_loop.h"

namespace pelko::platform {
class Haptics;
}

namespace pelko {

class TapeModel;

// The tape's pointer handling: a drag pushes the model by the distance the pointer moved
// (window x coordinates), and the release settles it at once. Scrolling over the tape is
// swallowed by its view and never reaches this.
// The open- and closed-hand cursors are the view's (TimeTape).
class TapeInput {
public:
    explicit TapeInput(TapeModel& model) : model_(model) {}
    void mouseDown(double x) {
        lastX_ = x;
        down_ = true;
    }
    void mouseDragged(double x);
    void mouseUp();
    bool isDown() const { return down_; }

private:
    TapeModel& model_;
    double lastX_ = 0;
    bool down_ = false;
};

class TapeModel final : public ObservableObject {
public:
    static constexpr double pointsPerMinute = 9;
    static constexpr int lowest = 1;
    static constexpr int highest = 1440;

    // `haptics` defaults to the shared performer.
    explicit TapeModel(platform::RunLoop& loop, platform::Haptics* haptics = nullptr);

    Published<double> position{this, 5.0};  // minutes; fractional while dragging
    int minutes = 5;                        // the whole minute last reported
    std::function<void(int)> onChange;
    // Whether detents play; unset, the settings store's haptics decides.
    std::function<bool()> hapticsOn;

    // Puts the tape at a value from outside: no report, no detent.
    void jump(int to);
    // A drag of `right` points: dragging right lowers the length.
    void push(double right);
    // Glides to the reported minute after the seconds, on the main queue.
    void settle(double after);
    void glide(int to);
    bool isSettling() const { return settling_.isActive(); }
    // The bound value at each build of the tape: the first one, and later any one the tape
    // did not report itself (a change from outside), puts the tape there.
    void bind(int value);

    // The drag state lives with the model, which outlasts the views rebuilt around it.
    TapeInput input{*this};

private:
    void update(int m);

    platform::RunLoop& loop_;
    platform::Haptics* haptics_;
    platform::Cancellable settling_;
    std::optional<int> bound_;
};

// Labels of the ruler's every fifth minute: "45", "1:05", "1h", "24h".
struct TapeRuler {
    static std::string label(int minutes);
};

}  // namespace pelko
