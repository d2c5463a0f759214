// The warm screen: takes the blue out of the displays in the evening, or whenever the user
// asks. It works out how warm the screen should be (a manual choice, else the nightly
// schedule with its slow ramps), pauses for applications that need true colours, glides the
// shown warmth toward the target at 30 steps a second, and applies each step by scaling the
// displays' ramps or through Night Shift. Held by the add-on registry; the application
// switches it off as it ends, which puts the displays' colours back.
#pragma once

#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "monitors/night_shift.h"
#include "monitors/screen_tables.h"
#include "platform/published.h"
#include "platform/run_loop.h"
#include "platform/time_zone.h"

namespace pelko {

class WarmScreen : public ObservableObject {
public:
    enum class Choice { warm, natural };

    // No displays given: the ramps (ScreenTables). No Night Shift given and live: the system's,
    // where it has one, whose recovery() runs at once.
    WarmScreen(platform::RunLoop& loop, std::unique_ptr<DisplayTables> displays = nullptr,
               NightShiftControl* nightShift = nullptr, bool live = true);
    ~WarmScreen() override;

    Published<std::optional<Choice>> choice{this};
    Published<double> showing{this, 0.0};  // 0 whenever nothing is applied
    Published<std::optional<std::string>> pausedFor{this};
    std::optional<Date> choiceEnds;
    bool isDemo = false;
    bool ignoresScreenSleep = false;

    void setRunning(bool on);
    bool isRunning() const { return timer_.isActive(); }
    // A manual choice until the schedule next changes (or until changed, with the schedule off).
    void set(Choice choice);
    // The slider's live preview: stores the warmth and applies it at once.
    void preview(double warmth);
    // Drops the manual choice: the schedule warms again over 0.8 s.
    void backToSchedule();
    std::string summary(Date at) const;

    DisplayTables& displays() { return *displays_; }
    NightShiftControl* nightShift() const { return nightShift_; }

    // The schedule's target at a time of day given in minutes after midnight.
    static double scheduled(double minutes, int from, int until, double warmth);
    static ChannelFactors scale(double warmth);
    static bool needsTrueColour(std::string_view id, const std::set<std::string>& also);
    static bool needsNightShift(std::string_view chip);
    static std::string chip();
    // The timings: the glide's frame, the tick, and the glides of each occasion.
    static constexpr double glideStep = 1.0 / 30, tick = 20, tickTolerance = 5;
    static constexpr double byHand = 0.8, onTick = 2, onActivation = 0.4;

private:
    double wanted(Date t);
    void update(double over);
    void move(double target, double over);
    void apply(double value, bool final);
    void reapply();
    void later(double seconds, std::function<void()> work);
    Date at(int minutes, Date day) const;

    platform::RunLoop& loop_;
    std::unique_ptr<DisplayTables> displays_;
    std::unique_ptr<NightShiftControl> ownShift_;
    NightShiftControl* nightShift_ = nullptr;
    platform::Cancellable timer_, glide_;
    SubscriptionBag bag_;
    double lastNightShift_ = -1e300;
    std::shared_ptr<int> life_ = std::make_shared<int>(0);
};

}  // namespace pelko
