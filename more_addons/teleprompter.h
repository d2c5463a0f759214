// The teleprompter add-on's model: the script, the pace in words a minute, and the state of a
// reading (idle, reading, paused). The page turns `progress(at:)` into how far the script has
// rolled. Only time spent reading counts: each pause closes a stretch into `read`, each resume
// opens one at `began`. While a reading is under way (paused or not) the display is kept awake
// through the idle inhibitor. Script and pace are kept in the user defaults; the reading is not.
#pragma once

#include "platform/clock.h"
#include "platform/defaults.h"
#include "platform/idle_inhibitor.h"
#include "platform/published.h"

namespace pelko {

class Teleprompter : public ObservableObject {
public:
    static constexpr const char* scriptKey = "teleprompterScript";
    static constexpr const char* paceKey = "teleprompterPace";
    static constexpr const char* awakeReason = "Pelko: Teleprompter";

    explicit Teleprompter(platform::Defaults& defaults);
    ~Teleprompter();
    Teleprompter(const Teleprompter&) = delete;
    Teleprompter& operator=(const Teleprompter&) = delete;

    // Setting either stores it at once, unless `isDemo`.
    Published<std::string> script{this, {}};
    Published<double> pace{this, 130};
    const Published<bool>& isRunning = isRunning_;
    const Published<bool>& isPaused = isPaused_;

    // Whitespace-separated words of the script.
    int words() const;
    // Seconds to read the whole script at the pace (at least 1 word a minute).
    double length() const;
    // The share of the script read at `at`, at most 1 (1 for a script without words).
    double progress(Date at) const;

    void start(Date at);
    void pauseOrResume(Date at);
    void stop();

    Date began = 0;   // start of the current running stretch
    double read = 0;  // seconds read in the stretches before `began`
    bool isDemo = false;
    // Demo pictures show a reading without running one (no activity is held).
    void showDemo(bool running, double readSeconds);

private:
    platform::Defaults& defaults_;
    Published<bool> isRunning_{this, false};
    Published<bool> isPaused_{this, false};
    platform::IdleInhibitor::Hold awake_ = platform::IdleInhibitor::none;
    SubscriptionBag bag_;
};

// Words as the teleprompter counts them: maximal runs of non-whitespace (Unicode whitespace).
int countWords(std::string_view text);

}  // namespace pelko
