/*
 * Runs the log reader on a timer and turns its results into the work shown, the plan limits and a
 * callback for finished work. setRunning picks the interval, refresh puts one pass at a time on a
 * serial queue, and apply takes the result back on the loop. known_ holds the sessions at work
 * from one result to the next, so that apply can tell which have ended. Callbacks check life_
 * first, as they may arrive after the model is gone.
 */
#include "more_addons/ai_work.h"

#include <algorithm>
#include <cstdint>
#include <system_error>

#include "more_addons/ai_log_reader.h"
#include "platform/locale_text.h"
#include "platform/serial_queue.h"
#include "platform/time_zone.h"

namespace pelko {

const std::vector<AIWork::Tool>& AIWork::allTools() {
    static const std::vector<Tool> all{Tool::claude, Tool::codex};
    return all;
}

std::string AIWork::Limit::title() const {
    // The tools' logs write the five-hour window as 299 minutes and the week as 10079.
    int64_t window = minutes;
    // 299 leaves 59 over full hours, becomes 300 and reads "5-hour limit"; 10079 becomes 10080 and
    // passes the week test below.
    if (window >= 60 && window % 60 == 59 && window < INT64_MAX) ++window;
    if (window > 10079) return "This week";
    if (window >= 1440) return std::to_string(window / 1440) + "-day limit";
    if (window >= 60) return std::to_string(window / 60) + "-hour limit";
    return std::to_string(window) + "-minute limit";
}

std::optional<std::string> AIWork::Limit::resetText(Date now) const {
    if (!resets) return std::nullopt;
    const auto zone = platform::TimeZone::current();
    // Under 20 hours ahead the time alone is shown; from there on the weekday is added.
    const bool soon = *resets - now < 72'000;
    return "Resets " + platform::dateText(*resets, zone, soon ? "jm" : "EEEjm");
}

AIWork::AIWork(platform::RunLoop& loop, std::filesystem::path home)
    : loop_(loop), reader_(std::make_shared<AILogReader>(home)) {}

AIWork::~AIWork() {
    life_.reset();
    timer_.cancel();
    queue_.reset();  // lets a pass on its way finish; its result finds the model gone
}

bool AIWork::hasTools() const {
    for (const auto& root : reader_->roots()) {
        std::error_code error;
        if (std::filesystem::symlink_status(root.folder, error).type() != std::filesystem::file_type::not_found &&
            !error)
            return true;
    }
    return false;
}

void AIWork::setRunning(bool work, bool limits) {
    watchesWork_ = work;
    double wanted;
    if (!work) {
        known_.clear();
        working = std::nullopt;
        wanted = limits ? slowInterval : 0;
    } else {
        wanted = hasTools() ? fastInterval : slowInterval;
    }
    wantsLimits_ = limits;
    // An unchanged interval keeps the running timer, so repeated calls neither restart it nor
    // force a pass.
    if (wanted == interval_) return;
    interval_ = wanted;
    timer_.cancel();
    if (interval_ > 0) {
        std::weak_ptr<int> alive = life_;
        timer_ = loop_.repeating(
            interval_,
            [this, alive] {
                if (!alive.expired()) refresh();
            },
            interval_ / 3);
        refresh();
    }
}

void AIWork::refresh() {
    // A tool's folder has appeared while on the slow interval. setRunning switches to the fast one
    // and calls refresh itself, hence the return.
    if (watchesWork_ && interval_ > fastInterval && hasTools()) {
        setRunning(true, wantsLimits_);
        return;
    }
    if (isReading_ || isDemo) return;
    isReading_ = true;
    if (!queue_) queue_ = std::make_unique<platform::SerialQueue>("pelko.ai-logs");
    const Date now = loop_.now();
    std::weak_ptr<int> alive = life_;
    queue_->async([reader = reader_, now] { return reader->read(now); }, loop_,
                  [this, alive](AILogReader::Result result) {
                      if (alive.expired()) return;
                      apply(result.working, result.idle, std::move(result.limits));
                  });
}

void AIWork::apply(const std::vector<Work>& nowWorking, const std::set<std::string>& idle, std::vector<Limit> read) {
    isReading_ = false;
    if (!hasRead.get()) hasRead = true;
    if (read != limits.get()) limits = std::move(read);
    if (!watchesWork_) return;

    const Date now = loop_.now();
    auto stillWorks = [&](const std::string& path) {
        return std::any_of(nowWorking.begin(), nowWorking.end(), [&](const Work& w) { return w.session == path; });
    };
    std::vector<Work> finished;
    // A session in neither list, such as one gone quiet, is dropped without being announced.
    for (const auto& [path, work] : known_)
        if (idle.contains(path) && !stillWorks(path) && now - work.since > announcedAfter) finished.push_back(work);
    for (const Work& w : finished)
        if (onFinished) onFinished(w);
    if (!watchesWork_) return;  // the callback switched the watch off

    known_.clear();
    for (const Work& w : nowWorking) known_[w.session] = w;
    std::optional<Work> shown;
    for (const Work& w : nowWorking)
        if (!shown || w.since < shown->since) shown = w;
    if (shown != working.get()) working = shown;
}

}  // namespace pelko
