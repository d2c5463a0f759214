// Test support: a private session bus of our own (dbus-daemon), gone with this object.
#pragma once

#include <memory>
#include <string>

#include "platform/process.h"

namespace pelko::testing {

class PrivateBus {
public:
    // `activation`: whether the bus starts the services installed on the machine when asked
    // for them (the desktop's calendar service among them), as a desktop's session bus does.
    explicit PrivateBus(platform::RunLoop& loop, bool activation = true);
    ~PrivateBus();
    // Empty when the daemon could not be started.
    const std::string& address() const { return address_; }
    // Ends the daemon, as when the session's bus goes away.
    void stop() { daemon_.reset(); }

private:
    std::unique_ptr<platform::Process> daemon_;
    std::string config_;  // the configuration file of a bus without activation
    std::string address_;
};

}  // namespace pelko::testing
