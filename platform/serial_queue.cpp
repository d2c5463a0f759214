/*
 * Runs queued jobs one at a time on a single thread. One mutex guards the queue and both flags;
 * wake_ tells the worker of jobs or shutdown, idle_ tells waiters that nothing is left.
 */
#include "platform/serial_queue.h"

#include <pthread.h>

namespace pelko::platform {

SerialQueue::SerialQueue(std::string label) : label_(std::move(label)) {
    thread_ = std::thread([this] { loop(); });
    pthread_setname_np(thread_.native_handle(), label_.substr(0, 15).c_str());
}

SerialQueue::~SerialQueue() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    thread_.join();
}

void SerialQueue::async(std::function<void()> job) {
    {
        std::lock_guard lock(mutex_);
        jobs_.push_back(std::move(job));
    }
    wake_.notify_one();
}

void SerialQueue::waitUntilIdle() {
    std::unique_lock lock(mutex_);
    // A job leaves the queue before it runs, so an empty queue alone does not mean idle. Calling
    // this from a job would wait for itself.
    idle_.wait(lock, [this] { return jobs_.empty() && !running_; });
}

void SerialQueue::loop() {
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
        if (jobs_.empty()) {
            if (stopping_) return;
            continue;
        }
        auto job = std::move(jobs_.front());
        jobs_.pop_front();
        running_ = true;
        // Unlocked during the job so that it can queue further jobs.
        lock.unlock();
        job();
        lock.lock();
        running_ = false;
        if (jobs_.empty()) idle_.notify_all();
    }
}

}  // namespace pelko::platform
