// One D-Bus connection turned by the run loop, which knows who owns the names it listens to,
// so a signal can be taken only from the service that owns the name (anyone on the bus could
// send one). Shared by the Linux forms that talk to system and session services.
#pragma once

#include <map>
#include <memory>
#include <string>

#include "platform/run_loop.h"

namespace sdbus {
class IConnection;
class IProxy;
class Signal;
}  // namespace sdbus

namespace pelko::platform {

class LoopBus {
public:
    LoopBus(RunLoop& loop, std::unique_ptr<sdbus::IConnection> connection);
    ~LoopBus();
    LoopBus(const LoopBus&) = delete;
    LoopBus& operator=(const LoopBus&) = delete;

    sdbus::IConnection& connection() { return *connection_; }

    // A call that waited for its reply may have read signals off the socket, which then no
    // longer wakes the loop: call this after one to look at them on the next turn.
    void scheduleProcess();

    // Whether the signal was sent by the present owner of the name.
    bool isFrom(const std::string& name, sdbus::Signal& signal);

    // The unique name that owns `name` now; empty when nobody does.
    std::string owner(const std::string& name);

    // The system or session bus; nullptr (and a notice naming `who`) when it does not answer.
    static std::unique_ptr<sdbus::IConnection> connect(bool system, const std::string& who);

private:
    void process();

    RunLoop& loop_;
    std::unique_ptr<sdbus::IConnection> connection_;
    std::unique_ptr<sdbus::IProxy> daemon_;
    std::map<std::string, std::string> owners_;
    Cancellable watch_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace pelko::platform
