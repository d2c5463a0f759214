/*
 * Averages the progress that a service reports for one folder. Handlers post to the run loop,
 * where active_ is changed and refresh() republishes the mean; a timer repeats this while entries
 * remain.
 */
#include "notch/download_progress.h"

namespace pelko {

DownloadProgress::DownloadProgress(platform::RunLoop& loop, std::filesystem::path folder_,
                                   platform::FileProgressService& service)
    : folder(std::move(folder_)), loop_(loop), service_(service) {}

DownloadProgress::~DownloadProgress() {
    if (subscriber_) service_.removeSubscriber(*subscriber_);
}

void DownloadProgress::setRunning(bool on) {
    if (isRunning() == on) return;
    if (on) {
        run_ = std::make_shared<int>(0);
        std::weak_ptr<int> run = run_;
        auto* loop = &loop_;
        subscriber_ = service_.addSubscriber(folder, [this, run, loop](std::shared_ptr<const platform::FileProgress> p) {
            auto id = Uuid::make();
            // The loop is captured by itself so that posting does not touch this object, which may
            // be gone. The expired run token then stops the posted task before it uses this, also
            // after a restart, which makes a new token.
            loop->post([this, run, id, p] {
                if (run.expired()) return;
                active_[id] = p;
                refresh();
            });
            return platform::FileProgressService::Unpublish([this, run, loop, id] {
                loop->post([this, run, id] {
                    if (run.expired()) return;
                    active_.erase(id);
                    refresh();
                });
            });
        });
    } else {
        service_.removeSubscriber(*subscriber_);
        subscriber_.reset();
        run_.reset();
        active_.clear();
        refresh();
    }
}

void DownloadProgress::refresh() {
    int live = 0, counted = 0;
    double sum = 0;
    for (auto& [id, p] : active_) {
        if (p->isFinished || p->isCancelled) continue;
        ++live;
        if (p->isIndeterminate) continue;
        ++counted;
        sum += p->fractionCompleted;
    }
    std::optional<double> value;
    // Indeterminate downloads stay out of the mean: 0.2, 0.6 and an indeterminate one give 0.4.
    // With nothing measurable it is 0.
    if (live > 0) value = counted == 0 ? 0.0 : sum / counted;
    if (fraction.get() != value) fraction = value;

    if (!active_.empty() && !timer_.isActive()) {
        timer_ = loop_.repeating(0.5, [this] { refresh(); });
    } else if (active_.empty()) {
        timer_.cancel();
    }
}

}  // namespace pelko
