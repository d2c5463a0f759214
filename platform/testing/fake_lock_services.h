// Test support: logind and a screensaver, as far as the session lock needs them, on a private
// bus (platform/testing/private_bus.h). Tests set the lock hint and the screensaver's state and
// send their signals.
#pragma once

#include <atomic>
#include <memory>
#include <string>

namespace sdbus {
class IConnection;
class IObject;
}  // namespace sdbus

namespace pelko::testing {

class FakeLockServices {
public:
    static constexpr const char* sessionInterface = "org.freedesktop.login1.Session";
    static constexpr const char* sessionPath = "/org/freedesktop/login1/session/_31";
    static constexpr const char* screensaverInterface = "org.freedesktop.ScreenSaver";

    explicit FakeLockServices(const std::string& address);
    ~FakeLockServices();

    std::unique_ptr<sdbus::IConnection> login, saverBus;
    std::unique_ptr<sdbus::IObject> manager, session, saver;
    std::atomic<bool> lockedHint{false}, saverActive{false};
};

}  // namespace pelko::testing
