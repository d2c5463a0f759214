/*
 * Asks mutter over the session bus how long the user has been idle, with one blocking call for
 * each question. A LoopBus owns the connection that the proxy uses and keeps the signals flowing
 * after such a call.
 */
#include "platform/linux/mutter_idle_monitor.h"

#include <sdbus-c++/sdbus-c++.h>

namespace pelko::platform {

namespace {
constexpr const char* service = "org.gnome.Mutter.IdleMonitor";
constexpr const char* path = "/org/gnome/Mutter/IdleMonitor/Core";
}  // namespace

std::unique_ptr<MutterIdleMonitor> MutterIdleMonitor::make(RunLoop& loop) {
    auto bus = LoopBus::connect(false, "idle time");
    if (!bus) return nullptr;
    auto monitor = std::unique_ptr<MutterIdleMonitor>(new MutterIdleMonitor(loop, std::move(bus)));
    // A live session bus is not enough: without an owner of the name, the caller gets nullptr.
    if (monitor->bus_->owner(service).empty()) return nullptr;
    return monitor;
}

MutterIdleMonitor::MutterIdleMonitor(RunLoop& loop, std::unique_ptr<sdbus::IConnection> bus)
    : bus_(std::make_unique<LoopBus>(loop, std::move(bus))),
      monitor_(sdbus::createProxy(bus_->connection(), service, path)) {}

MutterIdleMonitor::~MutterIdleMonitor() = default;

double MutterIdleMonitor::secondsSinceLastEvent() const {
    uint64_t milliseconds = 0;
    try {
        // Waits a second at most, as the caller is blocked meanwhile. A reply of 1500 becomes 1.5
        // seconds.
        monitor_->callMethod("GetIdletime").onInterface(service).withTimeout(std::chrono::seconds(1)).storeResultsTo(milliseconds);
    } catch (const sdbus::Error&) {
        return 0;  // mutter gone: nothing says the user is away
    }
    bus_->scheduleProcess();
    return double(milliseconds) / 1000;
}

}  // namespace pelko::platform
