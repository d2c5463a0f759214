// The main run loop: posted tasks, timers, readable-file watches and the time.
// Two forms share one implementation: SystemRunLoop waits on epoll and the monotonic
// clock; ManualRunLoop keeps virtual time that tests step with advance(). Everything but
// post() is for the loop's own thread.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "platform/clock.h"

namespace pelko::platform {

class RunLoopCore;

// A timer or watch that ends when cancelled or destroyed. Move-only.
class Cancellable {
public:
    struct Entry {
        virtual ~Entry() = default;
        virtual void cancel() = 0;
        virtual bool active() const = 0;
    };

    Cancellable() = default;
    explicit Cancellable(std::weak_ptr<Entry> entry) : entry_(std::move(entry)) {}
    Cancellable(Cancellable&&) noexcept = default;
    Cancellable& operator=(Cancellable&& other) noexcept {
        if (this != &other) {
            cancel();
            entry_ = std::move(other.entry_);
        }
        return *this;
    }
    Cancellable(const Cancellable&) = delete;
    Cancellable& operator=(const Cancellable&) = delete;
    ~Cancellable() { cancel(); }

    void cancel() {
        if (auto e = entry_.lock()) e->cancel();
        entry_.reset();
    }
    // True while a timer has yet to fire (or repeats) or a watch is in place.
    bool isActive() const {
        auto e = entry_.lock();
        return e && e->active();
    }

private:
    std::weak_ptr<Entry> entry_;
};

// What a file watch waits for and what it found (bits; hangup and error come unasked).
enum FileEvents : unsigned {
    fileReadable = 1,
    fileWritable = 2,
    fileHangup = 4,
    fileError = 8,
};

class RunLoop : public Clock {
public:
    using Task = std::function<void()>;

    ~RunLoop() override;

    // The program's main loop. Tests install their own with setMain (nullptr restores the system one).
    static RunLoop& main();
    static void setMain(RunLoop* loop);

    // Runs the task on the loop, after the tasks posted before it. Safe from any thread.
    void post(Task task);
    // Runs the task once after a delay; it cannot be cancelled.
    void after(double seconds, Task task);
    [[nodiscard]] Cancellable schedule(double seconds, Task task);
    // Fires every interval, first after one interval. Tolerance lets the system loop fire late.
    [[nodiscard]] Cancellable repeating(double interval, Task task, double tolerance = 0);
    // Calls the task whenever the descriptor is readable (or hung up).
    [[nodiscard]] Cancellable watchReadable(int fd, Task task);
    // Calls the task with what the descriptor is ready for, whenever it is ready for any of
    // `events` (level-triggered). One watch per descriptor: a new one replaces the old.
    [[nodiscard]] Cancellable watchFile(int fd, unsigned events, std::function<void(unsigned ready)> task);

    // Runs until quit().
    void run();
    // Runs until the date has come or quit() is called; false when quit.
    bool runUntil(Date date);
    // Turns the loop until the condition holds or the timeout passes; returns the condition.
    bool runWhileWaiting(const std::function<bool()>& done, double timeoutSeconds);
    void quit();

    Date now() const override;
    double uptime() const override;

    // What the loop has run so far, to show that an idle program does nothing.
    struct Counters {
        uint64_t tasks = 0;       // posted tasks
        uint64_t timerFires = 0;  // timers and repeating timers, each firing
        uint64_t fileWakes = 0;   // readable-file callbacks
        uint64_t wakeUps = 0;     // posts that had to wake the loop from its wait
        uint64_t waits = 0;       // the system loop's looks at its files (each may wait)
        bool operator==(const Counters&) const = default;
    };
    Counters counters() const;

protected:
    friend class ReusableTimer;
    explicit RunLoop(std::unique_ptr<RunLoopCore> core);
    std::unique_ptr<RunLoopCore> core_;
};

// A one-off timer set again and again (a window's next frame while something moves) on the
// loop's thread, without a new entry each time: scheduling it again moves it, cancel() stops
// it, and so does its end.
class ReusableTimer {
public:
    ReusableTimer(RunLoop& loop, std::function<void()> task);
    ReusableTimer(const ReusableTimer&) = delete;
    ReusableTimer& operator=(const ReusableTimer&) = delete;
    ~ReusableTimer() { cancel(); }

    void schedule(double seconds);
    void cancel();
    // True from scheduling until it fires or is cancelled.
    bool isActive() const { return entry_->active(); }

private:
    RunLoop& loop_;
    std::shared_ptr<Cancellable::Entry> entry_;
};

class SystemRunLoop final : public RunLoop {
public:
    SystemRunLoop();
};

class ManualRunLoop final : public RunLoop {
public:
    // Virtual time starts at the given wall date.
    explicit ManualRunLoop(Date start = 1'767'225'600);  // 2026-01-01 00:00 UTC

    // Moves virtual time forward, running everything that comes due on the way in order.
    void advance(double seconds);
    // Runs every posted task and due timer (and ready file) without moving time.
    void runUntilIdle();
    // Sets the wall date without moving uptime (a clock change).
    void setWallDate(Date date);
    // Waits in real time, at most `seconds`, until a watched file is ready or a task is posted
    // from another thread, then runs what is ready, virtual time standing still. For tests whose
    // peers are real processes. False when nothing came in time.
    bool waitForFiles(double seconds);
    // Runs what other threads post (a worker's results) as it arrives, waiting in real time
    // without moving virtual time, until the condition holds (true) or the seconds are up.
    bool waitForPosts(const std::function<bool()>& done, double realSeconds);
};

}  // namespace pelko::platform
