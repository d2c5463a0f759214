/*
 * Keeps a table of inhibitors by cookie, filled and emptied by D-Bus calls on the event loop
 * thread and read by tests from theirs, under one lock. Each entry remembers the caller's unique
 * bus name. That name decides who may end an inhibitor, and it links the entry to the bus daemon's
 * notice that the caller has gone.
 */
#include "platform/testing/fake_screensaver.h"

#include <sdbus-c++/sdbus-c++.h>

namespace pelko::testing {

namespace {
constexpr const char* saverInterface = "org.freedesktop.ScreenSaver";
constexpr const char* agentInterface = "org.kde.Solid.PowerManagement.PolicyAgent";
}  // namespace

FakeScreenSaver::FakeScreenSaver(const std::string& busAddress) {
    bus_ = sdbus::createSessionBusConnectionWithAddress(busAddress);
    bus_->requestName(saverInterface);
    // One connection owns both names, so the policy agent lists the same inhibitors that the
    // screensaver interface takes.
    bus_->requestName("org.kde.Solid.PowerManagement");

    saver_ = sdbus::createObject(*bus_, "/org/freedesktop/ScreenSaver");
    saver_->registerMethod("Inhibit")
        .onInterface(saverInterface)
        .implementedAs([this](const std::string& app, const std::string& reason) {
            std::string sender = saver_->getCurrentlyProcessedMessage()->getSender();
            std::lock_guard guard(lock_);
            // Cookies count up from 1, so 0 is not handed out as the first one. A caller that
            // inhibits twice gets two entries, each to be ended by its own cookie.
            inhibitors_[++next_] = {sender, app, reason};
            return next_;
        });
    saver_->registerMethod("UnInhibit").onInterface(saverInterface).implementedAs([this](uint32_t cookie) {
        std::string sender = saver_->getCurrentlyProcessedMessage()->getSender();
        std::lock_guard guard(lock_);
        auto it = inhibitors_.find(cookie);
        // An unknown cookie, or one that belongs to another caller, is ignored and the call still
        // succeeds.
        if (it != inhibitors_.end() && it->second.sender == sender) inhibitors_.erase(it);
    });
    saver_->registerMethod("SimulateUserActivity").onInterface(saverInterface).implementedAs([this] {
        std::lock_guard guard(lock_);
        ++activity_;
    });
    saver_->finishRegistration();

    agent_ = sdbus::createObject(*bus_, "/org/kde/Solid/PowerManagement/PolicyAgent");
    agent_->registerMethod("ListInhibitions").onInterface(agentInterface).implementedAs([this] {
        std::lock_guard guard(lock_);
        std::vector<sdbus::Struct<std::string, std::string>> listed;
        for (auto& [cookie, i] : inhibitors_)
            listed.push_back(sdbus::Struct<std::string, std::string>{i.application, i.reason});
        return listed;
    });
    agent_->finishRegistration();

    // Uses the same connection, so the notices arrive on the same loop as the calls.
    daemon_ = sdbus::createProxy(*bus_, "org.freedesktop.DBus", "/org/freedesktop/DBus");
    daemon_->registerSignalHandler("org.freedesktop.DBus", "NameOwnerChanged", [this](sdbus::Signal& s) {
        std::string name, before, after;
        s >> name >> before >> after;
        // An empty new owner means the name has left the bus: (":1.7", ":1.7", "") drops all that
        // :1.7 held. Well-known names are reported here too, but match no entry, as senders are
        // unique names.
        if (after.empty()) dropSender(name);
    });
    daemon_->finishRegistration();
    // Comes after all registrations, so no handler runs while the objects are still being set up.
    bus_->enterEventLoopAsync();
}

FakeScreenSaver::~FakeScreenSaver() {
    // Ends the handlers before the lock and the table they use are destroyed.
    bus_->leaveEventLoop();
}

// Takes the lock itself, so the caller must not hold it.
void FakeScreenSaver::dropSender(const std::string& name) {
    std::lock_guard guard(lock_);
    // erase() returns the next entry, which keeps the iterator valid while several are removed.
    for (auto it = inhibitors_.begin(); it != inhibitors_.end();)
        it = it->second.sender == name ? inhibitors_.erase(it) : std::next(it);
}

std::vector<FakeScreenSaver::Inhibitor> FakeScreenSaver::inhibitors() const {
    std::lock_guard guard(lock_);
    std::vector<Inhibitor> out;
    // The map is ordered by cookie, so inhibitors come out in the order they were taken.
    for (auto& [cookie, i] : inhibitors_) out.push_back(i);
    return out;
}

int FakeScreenSaver::activity() const {
    std::lock_guard guard(lock_);
    return activity_;
}

size_t FakeScreenSaver::count() const {
    std::lock_guard guard(lock_);
    return inhibitors_.size();
}

}  // namespace pelko::testing
