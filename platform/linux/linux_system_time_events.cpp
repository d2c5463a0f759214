/*
 * Watches three kernel and bus sources from one run loop and turns them into clockDidChange,
 * timeZoneDidChange, willSleep and didWake. start() sets up each watch on its own, so a failed one
 * leaves a notice in the log and the others running. The callbacks capture this and use the
 * descriptors and the bus, so the watches have to be cancelled before those are released.
 */
#include "platform/linux/linux_system_time_events.h"

#include <sdbus-c++/sdbus-c++.h>
#include <sys/inotify.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <ctime>
#include <string>

#include "platform/run_loop.h"
#include "platform/system_log.h"

namespace pelko::platform {

namespace {

constexpr const char* logind = "org.freedesktop.login1";

class LinuxSystemTimeEvents final : public SystemTimeEvents {
public:
    explicit LinuxSystemTimeEvents(RunLoop& loop) : loop_(loop) {}

    ~LinuxSystemTimeEvents() override {
        // Cancelled before the descriptors are closed, so the loop does not go on watching a
        // closed number that the system may hand out again.
        clockWatch_.cancel();
        zoneWatch_.cancel();
        busWatch_.cancel();
        if (clockFd_ >= 0) close(clockFd_);
        if (zoneFd_ >= 0) close(zoneFd_);
    }

    // Succeeds if the clock or the zone watch stands: clockFd_ 7 with zoneFd_ -1 gives true. The
    // wake watch does not count, so with that one alone the result is false.
    bool start(std::unique_ptr<sdbus::IConnection> bus) {
        startClockWatch();
        startZoneWatch();
        startWakeWatch(std::move(bus));
        return clockFd_ >= 0 || zoneFd_ >= 0;
    }

private:
    // A timer far in the future that the kernel cancels whenever the realtime clock is set.
    bool armClockTimer() {
        // The zeroed interval makes this a one-shot timer. Cancelling on a clock set works only
        // for an absolute timer on a realtime clock, hence both flags and CLOCK_REALTIME below.
        itimerspec due{};
        due.it_value.tv_sec = INT_MAX;
        return timerfd_settime(clockFd_, TFD_TIMER_ABSTIME | TFD_TIMER_CANCEL_ON_SET, &due, nullptr) == 0;
    }

    void startClockWatch() {
        clockFd_ = timerfd_create(CLOCK_REALTIME, TFD_NONBLOCK | TFD_CLOEXEC);
        if (clockFd_ < 0 || !armClockTimer()) {
            // The message is built before close(), which could overwrite errno.
            platformNotice(std::string("time notices: no clock-change watch: ") + std::strerror(errno));
            if (clockFd_ >= 0) close(clockFd_);
            clockFd_ = -1;
            return;
        }
        clockWatch_ = loop_.watchReadable(clockFd_, [this] {
            uint64_t expirations;
            // A clock set makes the read fail with ECANCELED; an ordinary expiry reads a count and
            // is ignored. The timer is armed again before subscribers are told, so a further
            // change while they run is caught as well.
            if (read(clockFd_, &expirations, sizeof expirations) < 0 && errno == ECANCELED) {
                armClockTimer();
                clockDidChange.send();
            }
        });
    }

    // /etc/localtime is replaced (not written) when the zone changes, so watch the folder.
    void startZoneWatch() {
        zoneFd_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        if (zoneFd_ < 0 ||
            inotify_add_watch(zoneFd_, "/etc", IN_CREATE | IN_MOVED_TO | IN_CLOSE_WRITE | IN_DELETE) < 0) {
            platformNotice(std::string("time notices: no zone-change watch: ") + std::strerror(errno));
            if (zoneFd_ >= 0) close(zoneFd_);
            zoneFd_ = -1;
            return;
        }
        zoneWatch_ = loop_.watchReadable(zoneFd_, [this] {
            alignas(inotify_event) char buffer[4096];
            bool changed = false;
            ssize_t n;
            // Reads until the non-blocking descriptor is empty and sends one notice at the end, so
            // a delete and a create of localtime found in the same pass are reported once.
            while ((n = read(zoneFd_, buffer, sizeof buffer)) > 0) {
                for (char* p = buffer; p < buffer + n;) {
                    auto* event = reinterpret_cast<inotify_event*>(p);
                    // Events about the folder itself carry no name and have length 0.
                    if (event->len > 0) {
                        std::string name = event->name;
                        if (name == "localtime" || name == "timezone") changed = true;
                    }
                    // Records vary in size, and len includes the padding after the name: with a
                    // 16-byte header and "localtime" padded to 16, the step is 32 bytes.
                    p += sizeof(inotify_event) + event->len;
                }
            }
            if (!changed) return;
            tzset();  // the C library keeps the zone it read first; make it read the new one
            timeZoneDidChange.send();
        });
    }

    // Without a given connection it opens the system bus. The signal handler is active before the
    // owner is looked up, so a signal that arrives during that call is queued rather than missed.
    void startWakeWatch(std::unique_ptr<sdbus::IConnection> bus) {
        try {
            bus_ = bus ? std::move(bus) : sdbus::createSystemBusConnection();
            login_ = sdbus::createProxy(*bus_, logind, "/org/freedesktop/login1");
            busDaemon_ = sdbus::createProxy(*bus_, "org.freedesktop.DBus", "/org/freedesktop/DBus");
            login_->registerSignalHandler("org.freedesktop.login1.Manager", "PrepareForSleep",
                                          [this](sdbus::Signal& signal) { prepareForSleep(signal); });
            login_->finishRegistration();
            owner_ = logindOwner();
            busWatch_ = loop_.watchReadable(bus_->getEventLoopPollData().fd, [this] { processBus(); });
            // The blocking owner lookup may have read signals into the connection's queue already;
            // this first pass handles them without waiting for new data on the descriptor.
            loop_.post([this] { processBus(); });
        } catch (const sdbus::Error& e) {
            platformNotice("time notices: no system bus (" + e.getMessage() + "); wake-ups are not seen");
            busWatch_.cancel();
            // The proxies refer to the connection, so they are released before it.
            login_.reset();
            busDaemon_.reset();
            bus_.reset();
        }
    }

    void processBus() {
        try {
            while (bus_ && bus_->processPendingRequest()) {
            }
        } catch (const sdbus::Error&) {
        }
    }

    // Returns the unique bus name that now holds logind's name, or an empty string if the call
    // fails. The empty result matches no sender, as prepareForSleep() has already turned away
    // empty ones.
    std::string logindOwner() {
        std::string owner;
        try {
            busDaemon_->callMethod("GetNameOwner")
                .onInterface("org.freedesktop.DBus")
                .withArguments(logind)
                .storeResultsTo(owner);
        } catch (const sdbus::Error&) {
        }
        return owner;
    }

    // Only logind itself may tell us the machine woke.
    void prepareForSleep(sdbus::Signal& signal) {
        std::string sender = signal.getSender();
        if (sender.empty()) return;
        // Signals carry the sender's unique name, which changes when logind restarts, say from
        // :1.5 to :1.9. A mismatch therefore asks the bus again before the signal is dropped.
        if (sender != owner_) owner_ = logindOwner();
        if (sender != owner_) return;
        bool starting = true;
        try {
            signal >> starting;
        } catch (const sdbus::Error&) {
            return;
        }
        if (starting)
            willSleep.send();
        else
            didWake.send();
    }

    RunLoop& loop_;
    int clockFd_ = -1;
    int zoneFd_ = -1;
    Cancellable clockWatch_;
    Cancellable zoneWatch_;
    Cancellable busWatch_;
    // Declared before the proxies so that it is destroyed after them.
    std::unique_ptr<sdbus::IConnection> bus_;
    std::unique_ptr<sdbus::IProxy> login_;
    std::unique_ptr<sdbus::IProxy> busDaemon_;
    std::string owner_;
};

}  // namespace

std::unique_ptr<SystemTimeEvents> makeLinuxSystemTimeEvents(RunLoop& loop) {
    return makeLinuxSystemTimeEvents(loop, nullptr);
}

std::unique_ptr<SystemTimeEvents> makeLinuxSystemTimeEvents(RunLoop& loop,
                                                            std::unique_ptr<sdbus::IConnection> systemBus) {
    auto events = std::make_unique<LinuxSystemTimeEvents>(loop);
    if (!events->start(std::move(systemBus))) return nullptr;
    return events;
}

}  // namespace pelko::platform
