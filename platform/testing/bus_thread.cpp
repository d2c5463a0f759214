/*
 * Alternates on one thread between a D-Bus connection's requests and queued jobs, so handlers and
 * jobs never overlap. run() queues a job, wakes the loop through an eventfd and blocks until the
 * job is done. The destructor sets a flag, wakes the loop the same way and joins.
 */
#include "platform/testing/bus_thread.h"

#include <poll.h>
#include <sdbus-c++/sdbus-c++.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace pelko::testing {

struct BusThread::State {
    sdbus::IConnection& bus;
    std::deque<std::function<void()>> jobs;
    std::mutex jobsLock;
    // A write made before the loop reaches poll() stays in the counter, so that wake-up is not
    // lost.
    int wake = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    bool stopping = false;
    std::thread thread;

    explicit State(sdbus::IConnection& bus) : bus(bus) {}
    void poke() {
        uint64_t one = 1;
        (void)!::write(wake, &one, sizeof one);
    }
};

BusThread::BusThread(sdbus::IConnection& bus) : state_(std::make_unique<State>(bus)) {
    auto& s = *state_;
    s.thread = std::thread([&s] {
        for (;;) {
            while (s.bus.processPendingRequest()) {
            }
            std::deque<std::function<void()>> jobs;
            {
                std::lock_guard guard(s.jobsLock);
                jobs.swap(s.jobs);
                // Leaves only on an empty queue, so jobs queued before the stop still run.
                if (s.stopping && jobs.empty()) return;
            }
            for (auto& job : jobs) job();
            if (!jobs.empty()) continue;
            auto poll = s.bus.getEventLoopPollData();
            pollfd fds[2] = {{poll.fd, poll.events, 0}, {s.wake, POLLIN, 0}};
            ::poll(fds, 2, poll.getPollTimeout());
            uint64_t n;
            if (fds[1].revents & POLLIN) (void)!::read(s.wake, &n, sizeof n);
        }
    });
}

BusThread::~BusThread() {
    {
        std::lock_guard guard(state_->jobsLock);
        state_->stopping = true;
    }
    state_->poke();
    state_->thread.join();
    ::close(state_->wake);
}

// Must not be called from a job or a handler: the thread would wait for itself.
void BusThread::run(std::function<void()> job) {
    std::mutex done;
    std::condition_variable finished;
    bool ran = false;
    {
        std::lock_guard guard(state_->jobsLock);
        state_->jobs.push_back([&] {
            job();
            // Notifying under the lock keeps run() from returning, and destroying the condition
            // variable, while notify_one still uses it.
            std::lock_guard g(done);
            ran = true;
            finished.notify_one();
        });
    }
    state_->poke();
    std::unique_lock wait(done);
    finished.wait(wait, [&] { return ran; });
}

}  // namespace pelko::testing
