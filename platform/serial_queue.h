// One background thread that runs its jobs in order; results hop back to a run loop.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "platform/run_loop.h"

namespace pelko::platform {

class SerialQueue {
public:
    // The label names the thread (the "pelko." labels; Linux keeps the first 15 characters).
    explicit SerialQueue(std::string label);
    ~SerialQueue();  // finishes the queued jobs, then joins
    SerialQueue(const SerialQueue&) = delete;
    SerialQueue& operator=(const SerialQueue&) = delete;

    void async(std::function<void()> job);
    // Runs work on the queue, then done(result) on the loop.
    template <class Work, class Done>
    void async(Work work, RunLoop& loop, Done done) {
        async([work = std::move(work), done = std::move(done), &loop]() mutable {
            auto result = work();
            loop.post([done = std::move(done), result = std::move(result)]() mutable { done(std::move(result)); });
        });
    }
    // Blocks until every job queued so far has run.
    void waitUntilIdle();

    const std::string& label() const { return label_; }

private:
    void loop();

    std::string label_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable idle_;
    std::deque<std::function<void()>> jobs_;
    bool running_ = false;
    bool stopping_ = false;
    std::thread thread_;
};

}  // namespace pelko::platform
