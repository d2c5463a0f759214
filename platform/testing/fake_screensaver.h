// Test support: a desktop's screensaver inhibitor on a private bus, as GNOME and KDE behave:
// Inhibit gives a cookie, UnInhibit from the same caller ends it, and the inhibitors of a caller
// that leaves the bus end with it. It also lists them as KDE's policy agent does.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace sdbus {
class IConnection;
class IObject;
class IProxy;
}  // namespace sdbus

namespace pelko::testing {

class FakeScreenSaver {
public:
    struct Inhibitor {
        std::string sender, application, reason;
    };

    explicit FakeScreenSaver(const std::string& busAddress);
    ~FakeScreenSaver();

    std::vector<Inhibitor> inhibitors() const;
    size_t count() const;
    // Calls of SimulateUserActivity so far.
    int activity() const;

private:
    void dropSender(const std::string& name);

    std::unique_ptr<sdbus::IConnection> bus_;
    std::unique_ptr<sdbus::IObject> saver_, agent_;
    std::unique_ptr<sdbus::IProxy> daemon_;
    mutable std::mutex lock_;
    std::map<uint32_t, Inhibitor> inhibitors_;
    uint32_t next_ = 0;
    int activity_ = 0;
};

}  // namespace pelko::testing
