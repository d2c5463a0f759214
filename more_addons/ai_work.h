// The AI coding tools at work and the Codex plan limits, from the tools' session logs. The add-on
// registry holds the one instance and switches it with setRunning(work, limits); it polls its
// log reader (off the main loop) every 3 s while work is watched and a log folder exists, every
// 60 s for limits alone, and publishes only what changed. A session seen at work that goes idle
// after more than 20 s of work is handed to onFinished once.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/color.h"
#include "platform/published.h"
#include "platform/run_loop.h"

namespace pelko {

namespace platform {
class SerialQueue;
}
class AILogReader;

class AIWork : public ObservableObject {
public:
    enum class Tool { claude, codex };
    static const std::vector<Tool>& allTools();
    static Color tint(Tool t) {
        return t == Tool::claude ? Color::sRGB(0.91, 0.52, 0.38) : Color::sRGB(0.45, 0.78, 0.72);
    }
    static std::string symbol(Tool t) {
        return t == Tool::codex ? "chevron.left.forwardslash.chevron.right" : "sparkle";
    }

    // One session at work.
    struct Work {
        Tool tool = Tool::claude;
        Date since = 0;
        std::string project;  // the project folder's name; may be empty
        std::string session;  // the log file's path
        bool operator==(const Work&) const = default;
    };

    // One usage window of the Codex plan.
    struct Limit {
        int64_t minutes = 0;
        double used = 0;  // 0 to 1
        std::optional<Date> resets;
        bool operator==(const Limit&) const = default;

        // "5-hour limit", "This week", …; a window one minute short of whole hours counts as those hours.
        std::string title() const;
        // "Resets 3:45 PM" within 20 hours of now, else "Resets Tue 3:45 PM"; nothing without a reset time.
        std::optional<std::string> resetText(Date now) const;
    };

    static constexpr double fastInterval = 3, slowInterval = 60;
    static constexpr double announcedAfter = 20;  // seconds of work before a finish is announced

    AIWork(platform::RunLoop& loop, std::filesystem::path home);
    ~AIWork() override;

    Published<bool> hasRead{this, false};
    Published<std::vector<Limit>> limits{this};
    Published<std::optional<Work>> working{this};
    std::function<void(const Work&)> onFinished;
    // Set by the picture modes before they fill the published values: nothing is read then.
    bool isDemo = false;

    // work: the agent live activity is on; limits: the codex add-on is on.
    void setRunning(bool work, bool limits);
    // One poll, unless a pass is in flight or the model shows demo values.
    void refresh();

    const AILogReader& reader() const { return *reader_; }
    double interval() const { return interval_; }
    bool watchesWork() const { return watchesWork_; }
    bool wantsLimits() const { return wantsLimits_; }
    bool isReading() const { return isReading_; }

private:
    bool hasTools() const;
    void apply(const std::vector<Work>& working, const std::set<std::string>& idle, std::vector<Limit> limits);

    platform::RunLoop& loop_;
    std::shared_ptr<AILogReader> reader_;
    std::unique_ptr<platform::SerialQueue> queue_;  // made on the first pass
    platform::Cancellable timer_;
    double interval_ = 0;
    bool watchesWork_ = false, wantsLimits_ = false, isReading_ = false;
    std::map<std::string, Work> known_;
    std::shared_ptr<int> life_ = std::make_shared<int>(0);
};

}  // namespace pelko
