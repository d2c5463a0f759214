/*
 * Drives a D-Bus connection from the run loop: a readable socket or a posted turn leads to
 * process(), which drains what is pending. Signal senders are checked against a cached owner for
 * each name, and a mismatch makes the bus daemon be asked again.
 */
#include "platform/linux/loop_bus.h"

#include <sdbus-c++/sdbus-c++.h>

#include "platform/system_log.h"

namespace pelko::platform {

LoopBus::LoopBus(RunLoop& loop, std::unique_ptr<sdbus::IConnection> connection)
    : loop_(loop), connection_(std::move(connection)) {
    daemon_ = sdbus::createProxy(*connection_, "org.freedesktop.DBus", "/org/freedesktop/DBus");
    watch_ = loop.watchReadable(connection_->getEventLoopPollData().fd, [this] { process(); });
    // Messages already read off the socket before the watch existed would not make it readable
    // again, so a first pass is posted.
    scheduleProcess();
}

LoopBus::~LoopBus() {
    watch_.cancel();
}

void LoopBus::scheduleProcess() {
    std::weak_ptr<bool> alive = alive_;
    loop_.post([this, alive] {
        if (alive.lock()) process();
    });
}

bool LoopBus::isFrom(const std::string& name, sdbus::Signal& signal) {
    std::string sender = signal.getSender();
    if (sender.empty()) return false;
    auto& known = owners_[name];
    // With ":1.5" cached and ":1.9" sending, the owner is looked up once more; the first signal
    // finds an empty entry and does the same.
    if (sender != known) known = owner(name);  // the service may have restarted
    return sender == known;
}

std::string LoopBus::owner(const std::string& name) {
    std::string result;
    try {
        daemon_->callMethod("GetNameOwner")
            .onInterface("org.freedesktop.DBus")
            .withArguments(name)
            .storeResultsTo(result);
    } catch (const sdbus::Error&) {
    }
    // Stays empty after an error, which matches no sender, since isFrom() refuses empty ones.
    return result;
}

void LoopBus::process() {
    try {
        while (connection_->processPendingRequest()) {
        }
    } catch (const sdbus::Error& e) {
        platformNotice("D-Bus: " + e.getMessage());
    }
}

std::unique_ptr<sdbus::IConnection> LoopBus::connect(bool system, const std::string& who) {
    try {
        return system ? sdbus::createSystemBusConnection() : sdbus::createSessionBusConnection();
    } catch (const sdbus::Error& e) {
        platformNotice(who + ": no " + (system ? "system" : "session") + " bus (" + e.getMessage() + ")");
        return nullptr;
    }
}

}  // namespace pelko::platform
